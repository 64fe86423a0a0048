// Guarded call: a hand-registered SEH frame, RtlUnwind and __builtin_longjmp
// (GCC has no __try).  The frame lives on the stack of StandinCallGuarded,
// which must not be inlined: __builtin_setjmp keeps that frame's registers.
#include "standin_guard.h"

#include <string.h>

#if !defined(__i386__)
#error "the stand-in host is built for 32-bit x86 only"
#endif

extern "C" void __stdcall StandinUnwindTo(void *frame, EXCEPTION_RECORD *record);

namespace {

struct GuardFrame {
  EXCEPTION_REGISTRATION_RECORD registration;  // first: the handler gets its address
  void *resume[5];                             // __builtin_setjmp buffer
  StandinFault *fault;
};

EXCEPTION_REGISTRATION_RECORD *SehTop() {
  EXCEPTION_REGISTRATION_RECORD *top;
  asm volatile("movl %%fs:0, %0" : "=r"(top));
  return top;
}

void SehSetTop(EXCEPTION_REGISTRATION_RECORD *top) {
  asm volatile("movl %0, %%fs:0" : : "r"(top) : "memory");
}

// The exception may point anywhere; read through the system so that a bad
// pointer gives a failed copy instead of a fault inside the handler.
bool ReadSafely(const void *from, void *to, SIZE_T size) {
  SIZE_T done = 0;
  return ReadProcessMemory(GetCurrentProcess(), from, to, size, &done) && done == size;
}

void CopyTextSafely(const char *from, char *to, size_t size) {
  size_t n = 0;
  for (; from && n + 1 < size; ++n) {
    if (!ReadSafely(from + n, to + n, 1) || to[n] == '\0') break;
  }
  to[n] = '\0';
}

void CopyDelayLoadInfo(const EXCEPTION_RECORD *record, StandinFault *fault) {
  if (record->ExceptionCode != STANDIN_DELAY_LOAD_FAILURE || record->NumberParameters < 1) return;
  const void *info = reinterpret_cast<const void *>(record->ExceptionInformation[0]);
  if (!ReadSafely(info, &fault->delayLoad, sizeof fault->delayLoad)) return;
  fault->hasDelayLoadInfo = 1;
  CopyTextSafely(fault->delayLoad.szDll, fault->dllName, sizeof fault->dllName);
  fault->delayLoad.szDll = fault->dllName;
  if (fault->delayLoad.dlp.fImportByName) {
    CopyTextSafely(fault->delayLoad.dlp.szProcName, fault->procName, sizeof fault->procName);
    fault->delayLoad.dlp.szProcName = fault->procName;
  }
}

void RecordFault(const EXCEPTION_RECORD *record, StandinFault *fault) {
  memset(fault, 0, sizeof *fault);
  fault->code = record->ExceptionCode;
  fault->flags = record->ExceptionFlags;
  fault->address = record->ExceptionAddress;
  fault->parameterCount = record->NumberParameters;
  for (DWORD i = 0; i < record->NumberParameters && i < 4; ++i)
    fault->parameters[i] = record->ExceptionInformation[i];
  CopyDelayLoadInfo(record, fault);
}

EXCEPTION_DISPOSITION NTAPI GuardHandler(EXCEPTION_RECORD *record, void *frame, CONTEXT *, void *) {
  if (record->ExceptionFlags & (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND))
    return ExceptionContinueSearch;
  auto *guard = static_cast<GuardFrame *>(frame);
  // Copy now: after the unwind the plug-in's stack below us is gone.
  RecordFault(record, guard->fault);
  StandinUnwindTo(frame, record);
  __builtin_longjmp(guard->resume, 1);
}

}  // namespace

extern "C" __attribute__((noinline)) DWORD StandinCallGuarded(StandinGuardedBody body, void *context,
                                                              StandinFault *fault) {
  StandinFault local;
  GuardFrame guard;
  guard.fault = fault ? fault : &local;
  memset(guard.fault, 0, sizeof *guard.fault);
  guard.registration.Handler = GuardHandler;
  guard.registration.Next = SehTop();
  SehSetTop(&guard.registration);
  if (__builtin_setjmp(guard.resume) == 0) body(context);
  SehSetTop(guard.registration.Next);
  return guard.fault->code;
}
