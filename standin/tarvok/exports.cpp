// Missing host functions: a host that lacks a function has no export for its
// ordinal.  The entry of the export address table is set to 0, which the
// loader's GetProcAddress answers with NULL, and put back on restore.
#include <windows.h>

#include <map>

#include "host_state.h"

namespace tarvok {
namespace {

HMODULE selfModule = nullptr;
std::map<uint32_t, DWORD> savedEntries;  // ordinal -> its export RVA

DWORD *ExportEntry(uint32_t ordinal) {
  auto *base = reinterpret_cast<uint8_t *>(selfModule);
  auto *dos = reinterpret_cast<IMAGE_DOS_HEADER *>(base);
  auto *nt = reinterpret_cast<IMAGE_NT_HEADERS32 *>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY &dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
  auto *exports = reinterpret_cast<IMAGE_EXPORT_DIRECTORY *>(base + dir.VirtualAddress);
  if (ordinal < exports->Base || ordinal - exports->Base >= exports->NumberOfFunctions) return nullptr;
  return reinterpret_cast<DWORD *>(base + exports->AddressOfFunctions) + (ordinal - exports->Base);
}

bool WriteEntry(DWORD *entry, DWORD value) {
  DWORD old = 0;
  if (!VirtualProtect(entry, sizeof *entry, PAGE_READWRITE, &old)) return false;
  *entry = value;
  DWORD ignored = 0;
  VirtualProtect(entry, sizeof *entry, old, &ignored);
  return true;
}

}  // namespace

HMODULE HostModule() { return selfModule; }

void RestoreMissingExports() {
  for (auto &[ordinal, rva] : savedEntries)
    if (DWORD *entry = ExportEntry(ordinal)) WriteEntry(entry, rva);
  savedEntries.clear();
}

}  // namespace tarvok

using namespace tarvok;

extern "C" {

int TarvokSetMissing(uint32_t ordinal, int missing) {
  DWORD *entry = ExportEntry(ordinal);
  if (!entry) return -1;
  auto saved = savedEntries.find(ordinal);
  if (!missing) {
    if (saved == savedEntries.end()) return 0;
    bool ok = WriteEntry(entry, saved->second);
    savedEntries.erase(saved);
    return ok ? 0 : -1;
  }
  if (saved != savedEntries.end()) return 0;
  if (*entry == 0) return -1;  // not an export of this host at all
  DWORD rva = *entry;
  if (!WriteEntry(entry, 0)) return -1;
  savedEntries[ordinal] = rva;
  return 0;
}

int TarvokIsMissing(uint32_t ordinal) { return savedEntries.count(ordinal) ? 1 : 0; }

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    selfModule = instance;
    ResetTables();
  } else if (reason == DLL_PROCESS_DETACH) {
    CloseTableFiles();
    CloseScreen();
  }
  return TRUE;
}

}  // extern "C"
