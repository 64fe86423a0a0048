// The three entry points and the start and stop sequences.
#include "entry/entry_points.h"

#include "host/host_api.h"
#include "runtime/layout_check.h"
#include "runtime/plugin.h"
#include "runtime/texts.h"
#include "wz_import/wz_import.h"

namespace {

// Compared for equality, so a higher level is refused just like a lower one.
constexpr int32_t kRequiredInterfaceLevel = 112;

// Both results stay zero until a start registers the callbacks; StopPlugin reads zero as nothing
// to remove.
int32_t Dialog350Result;
int32_t Dialog1227Result;

}  // namespace

extern "C" BOOL WINAPI DllMainCRTStartup(HANDLE instance, DWORD reason, LPVOID reserved);

BOOL WINAPI PluginDllEntry(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  // Runs before the C runtime on every notification, so at attach it cannot count on constructed
  // globals.
  PluginLoaderNotify(instance, reason);
  return DllMainCRTStartup(instance, reason, reserved);
}

// The refusing checks come before the dialog registrations, so a refused start leaves no callback
// behind.
static int32_t StartPlugin() {
  if (HostInterfaceVersion() != kRequiredInterfaceLevel) return -1;
  if (CheckRecordLayouts() != 0) return -1;
  if (SetSalesTableHook(1) != 0) {
    // The hook is switched off again before the error is shown.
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

int32_t HOST_CALLBACK Entry30001(void *hostValue, char *descriptionBuffer) {
  if (!hostValue) return StopPlugin();
  if (descriptionBuffer) CopyPluginDescription(descriptionBuffer);
  // Installed before StartPlugin, whose first check already calls the host.
  InstallHostTranslator();
  return StartPlugin();
}

int32_t HOST_CALLBACK Entry30008(int32_t request) {
  if (request)
    ShowMismatchReport();
  else
    ShowInstallNotice();
  return 0;
}

void HOST_FORM_P Entry30009() {}
