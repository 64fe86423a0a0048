// Loading, the three entry points, and the start and stop sequences.
#include <windows.h>
#include <delayimp.h>

#include <cstring>

#include "host/host_api.h"
#include "runtime/layout_check.h"
#include "runtime/plugin.h"
#include "runtime/texts.h"
#include "wz_import/wz_import.h"

HINSTANCE PluginInstance;
char PluginPath[300];
HMODULE HostModule;

namespace {

// GetProcAddress's generic result, as the routine it really is.
template <typename Routine>
Routine ProcAs(FARPROC found) {
  return reinterpret_cast<Routine>(reinterpret_cast<void *>(found));
}

constexpr int32_t kRequiredInterfaceLevel = 112;

int32_t Dialog350Result;
int32_t Dialog1227Result;

}  // namespace

// The one host function the loader binds: the host's exception translator.
extern "C" __declspec(dllimport) void __cdecl HostTranslateException(unsigned code, EXCEPTION_POINTERS *);

char *CopyPluginDescription(char *buffer) {
  memcpy(buffer, kPluginDescription, sizeof kPluginDescription);
  return buffer;
}

// Runs before the C runtime starts up on attach, so it uses nothing but
// Windows: the runtime's start-up may already consult the delay-load hook.
static void PluginLoaderNotify(HINSTANCE instance, DWORD reason) {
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

extern "C" BOOL WINAPI DllMainCRTStartup(HANDLE instance, DWORD reason, LPVOID reserved);

// The library's entry point (the linker's -e): our attach work first, then the
// C runtime's own start-up.
extern "C" BOOL WINAPI PluginDllEntry(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  PluginLoaderNotify(instance, reason);
  return DllMainCRTStartup(instance, reason, reserved);
}

// The translator setter lives in msvcrt.dll under its C++ name only.
static void InstallHostTranslator() {
  using Translator = void(__cdecl *)(unsigned, EXCEPTION_POINTERS *);
  using SetTranslator = Translator(__cdecl *)(Translator);
  static SetTranslator setTranslator = ProcAs<SetTranslator>(GetProcAddress(
      GetModuleHandleA("msvcrt.dll"), "?_set_se_translator@@YAP6AXIPAU_EXCEPTION_POINTERS@@@ZP6AXI0@Z@Z"));
  if (setTranslator) setTranslator(HostTranslateException);
}

static int32_t StartPlugin() {
  if (HostInterfaceVersion() != kRequiredInterfaceLevel) return -1;
  if (CheckRecordLayouts() != 0) return -1;
  if (SetSalesTableHook(1) != 0) {
    SetSalesTableHook(0);
    HostShowError(kNeedsNewerPlugin);
    return -1;
  }
  ShowInstallNotice();
  Dialog350Result = HostAddDialogHandler(350, Dialog350Callback);
  Dialog1227Result = HostAddDialogHandler(1227, Dialog1227Callback);
  return 0;
}

static int32_t StopPlugin() {
  SetSalesTableHook(0);
  if (Dialog350Result) HostRemoveDialogHandler(350);
  if (Dialog1227Result) HostRemoveDialogHandler(1227);
  return 0;
}

extern "C" int32_t HOST_CALLBACK Entry30001(void *hostValue, char *descriptionBuffer) {
  if (!hostValue) return StopPlugin();
  if (descriptionBuffer) CopyPluginDescription(descriptionBuffer);
  InstallHostTranslator();
  return StartPlugin();
}

extern "C" int32_t HOST_CALLBACK Entry30008(int32_t request) {
  if (request)
    ShowMismatchReport();
  else
    ShowInstallNotice();
  return 0;
}

extern "C" void __cdecl Entry30009() {}
