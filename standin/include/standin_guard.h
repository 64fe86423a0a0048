/* Guarded calls into the plug-in.
 *
 * A host built with a Windows C++ compiler catches any structured exception
 * at its calls into a plug-in and unwinds to them.  StandinCallGuarded does
 * the same for the stand-in: it runs body(context) under a hand-registered
 * SEH frame; an exception below it is recorded in *fault, the frames above
 * it are unwound (their unwind handlers run) and the call returns the code.
 * For 0xC06D007F (an abandoned host call) the DelayLoadInfo record that the
 * exception points at is copied, with its texts.
 */
#ifndef STANDIN_GUARD_H
#define STANDIN_GUARD_H

#include <windows.h>
#include <delayimp.h>

#ifdef __cplusplus
extern "C" {
#endif

#define STANDIN_DELAY_LOAD_FAILURE 0xC06D007Fu

typedef struct StandinFault {
  DWORD code; /* 0: the call returned normally */
  DWORD flags;
  void *address;
  DWORD parameterCount;
  ULONG_PTR parameters[4];
  int hasDelayLoadInfo;
  DelayLoadInfo delayLoad; /* its szDll and szProcName point into dllName and procName */
  char dllName[64];
  char procName[64];
} StandinFault;

typedef void (*StandinGuardedBody)(void *context);

/* Returns the exception code, 0 when body returned; fault may be NULL. */
DWORD StandinCallGuarded(StandinGuardedBody body, void *context, StandinFault *fault);

#ifdef __cplusplus
}

#include <type_traits>

/* CallGuarded([&] { result = entry(a, b); }, &fault) */
template <class Body>
DWORD CallGuarded(Body &&body, StandinFault *fault) {
  using Plain = std::remove_reference_t<Body>;
  return StandinCallGuarded([](void *context) { (*static_cast<Plain *>(context))(); },
                            const_cast<void *>(static_cast<const void *>(&body)), fault);
}
#endif

#endif
