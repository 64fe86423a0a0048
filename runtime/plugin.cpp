// The plug-in's module state, taken at process attach, and the host's
// exception translator handed to the C runtime.
#include "runtime/plugin.h"

#include <delayimp.h>

#include <cstring>

#include "host/calling_forms.h"
#include "runtime/texts.h"

HINSTANCE PluginInstance;
char PluginPath[300];
HMODULE HostModule;

namespace {

// GetProcAddress's generic result, as the routine it really is.
template <typename Routine>
Routine ProcAs(FARPROC found) {
  return reinterpret_cast<Routine>(reinterpret_cast<void *>(found));
}

}  // namespace

// The one host function the loader binds: the host's exception translator.
extern "C" HOST_IMPORTED void HOST_FORM_P HostTranslateException(unsigned code, EXCEPTION_POINTERS *);

char *CopyPluginDescription(char *buffer) {
  memcpy(buffer, kPluginDescription, sizeof kPluginDescription);
  return buffer;
}

void PluginLoaderNotify(HINSTANCE instance, DWORD reason) {
  if (reason != DLL_PROCESS_ATTACH) return;
  PluginInstance = instance;
  if (!GetModuleFileNameA(PluginInstance, PluginPath, sizeof PluginPath)) PluginPath[0] = '\0';
  PluginPath[sizeof PluginPath - 1] = '\0';
  if (HostModule) return;
  HostModule = GetModuleHandleA(kHostModuleName);
  if (!HostModule) return;
  // The host's routine is the hook its plug-ins' runtimes consult.  This
  // build has no delay imports of its own (its runtime is linked in and
  // imports Windows directly), so nothing here calls it; it is stored all the
  // same, for a host that looks for it.
  __pfnDliNotifyHook2 = ProcAs<PfnDliHook>(GetProcAddress(HostModule, MAKEINTRESOURCEA(30007)));
}

// The translator setter lives in msvcrt.dll under its C++ name only.
void InstallHostTranslator() {
  using Translator = void(HOST_FORM_P *)(unsigned, EXCEPTION_POINTERS *);
  using SetTranslator = Translator(HOST_FORM_P *)(Translator);
  static SetTranslator setTranslator = ProcAs<SetTranslator>(GetProcAddress(
      GetModuleHandleA("msvcrt.dll"), "?_set_se_translator@@YAP6AXIPAU_EXCEPTION_POINTERS@@@ZP6AXI0@Z@Z"));
  if (setTranslator) setTranslator(HostTranslateException);
}
