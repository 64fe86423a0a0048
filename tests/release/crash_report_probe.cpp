// Makes the shipped plug-in fault the way it would at a customer's, and
// reports the fault as a host's crash report does: the module that holds the
// exception address, its load base, and the offset into it.
//   crash_report_probe.exe
// The host's document list hands the plug-in an entry that points into
// memory that is gone (a page without access); the fetch command reads the
// record under the cursor and faults inside the plug-in.  Prints
//   exception 0xC0000005 at 0x70EC2E5A in Merokast.dll, base 0x70EC0000: Merokast.dll+0x2E5A
// and exits 0; any other course prints what happened and exits 1.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "standin_temp_folder.h"
#include "loaded_plugin.h"
#include "standin_guard.h"
#include "tarvok_control.h"

namespace {

int Fail(const char *what, DWORD code = 0) {
  std::printf("crash_report_probe: %s (0x%08lX)\n", what, static_cast<unsigned long>(code));
  return 1;
}

// What a crash report says of an address: the module's file name and base.
bool DescribeAddress(const void *address, std::string *module, uintptr_t *base) {
  HMODULE holder = nullptr;
  if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          static_cast<LPCSTR>(address), &holder))
    return false;
  char path[MAX_PATH * 4];
  DWORD length = GetModuleFileNameA(holder, path, sizeof path);
  if (length == 0 || length >= sizeof path) return false;
  *module = path;
  module->erase(0, module->find_last_of("\\/") + 1);
  *base = reinterpret_cast<uintptr_t>(holder);
  return true;
}

// The fetch command with every entry of the list pointing at a page that
// cannot be read; the list is put back afterwards.
DWORD FetchOverLostRecords(StandinFault *fault) {
  TarvokCommandArgs args;
  TarvokGetCommandArgs(&args);
  void *lost = VirtualAlloc(nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_NOACCESS);
  if (!lost || !args.rowCount || !args.rows) return 0;
  std::vector<unsigned char *> kept(args.rows, args.rows + *args.rowCount);
  for (int32_t i = 0; i < *args.rowCount; ++i) args.rows[i] = static_cast<unsigned char *>(lost);
  int32_t result = 0;
  DWORD code = TarvokGiveCommand(TARVOK_COMMAND_FETCH_WZ, 0, &result, fault);
  for (size_t i = 0; i < kept.size(); ++i) args.rows[i] = kept[i];
  VirtualFree(lost, 0, MEM_RELEASE);
  return code;
}

}  // namespace

int main() {
  TarvokReset();
  standin::TempFolder folder("crash-probe-");
  if (!folder.made() || TarvokCreateSampleData(folder.path().c_str()) != 0 ||
      TarvokOpenDataFolder(folder.path().c_str()) != 0)
    return Fail("the sample data folder could not be made");
  LoadedPlugin plugin;
  if (!plugin.Load(BuiltFilePath(kPluginFile))) return Fail("Merokast.dll did not load", GetLastError());

  char description[80] = {};
  int32_t started = -1;
  Entry30001Routine start = plugin.Entry30001();
  DWORD code = CallGuarded([&] { started = start(reinterpret_cast<void *>(1), description); }, nullptr);
  if (code != 0 || started != 0) return Fail("the plug-in did not start", code);

  StandinFault fault{};
  code = FetchOverLostRecords(&fault);
  CallGuarded([&] { start(nullptr, nullptr); }, nullptr);
  TarvokCloseDataFolder();
  if (code == 0) return Fail("the fetch command did not fault");

  std::string module;
  uintptr_t base = 0;
  if (!DescribeAddress(fault.address, &module, &base)) return Fail("the exception address lies in no module", code);
  auto address = reinterpret_cast<uintptr_t>(fault.address);
  std::printf("exception 0x%08lX at 0x%08lX in %s, base 0x%08lX: %s+0x%lX\n", static_cast<unsigned long>(code),
              static_cast<unsigned long>(address), module.c_str(), static_cast<unsigned long>(base), module.c_str(),
              static_cast<unsigned long>(address - base));
  return 0;
}
