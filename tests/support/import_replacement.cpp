#include "import_replacement.h"

#include <cstring>

namespace {

template <typename T>
T *AtRva(HMODULE module, DWORD rva) {
  return reinterpret_cast<T *>(reinterpret_cast<BYTE *>(module) + rva);
}

const void **FindImportEntry(HMODULE module, const char *dll, const char *function) {
  auto *dos = reinterpret_cast<IMAGE_DOS_HEADER *>(module);
  auto *nt = AtRva<IMAGE_NT_HEADERS32>(module, dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY &directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (!directory.VirtualAddress) return nullptr;
  for (auto *import = AtRva<IMAGE_IMPORT_DESCRIPTOR>(module, directory.VirtualAddress); import->Name; ++import) {
    if (lstrcmpiA(AtRva<char>(module, import->Name), dll) != 0 || !import->OriginalFirstThunk) continue;
    auto *names = AtRva<IMAGE_THUNK_DATA32>(module, import->OriginalFirstThunk);
    auto *entries = AtRva<const void *>(module, import->FirstThunk);
    for (int i = 0; names[i].u1.AddressOfData; ++i) {
      if (IMAGE_SNAP_BY_ORDINAL32(names[i].u1.Ordinal)) continue;
      auto *byName = AtRva<IMAGE_IMPORT_BY_NAME>(module, names[i].u1.AddressOfData);
      if (strcmp(reinterpret_cast<const char *>(byName->Name), function) == 0) return &entries[i];
    }
  }
  return nullptr;
}

// The table may lie in read-only memory once the loader is done with it.
void WriteEntry(const void **entry, const void *value) {
  DWORD protection;
  if (!VirtualProtect(entry, sizeof *entry, PAGE_READWRITE, &protection)) return;
  *entry = value;
  VirtualProtect(entry, sizeof *entry, protection, &protection);
}

}  // namespace

ImportReplacement::ImportReplacement(HMODULE module, const char *dll, const char *function,
                                     const void *replacement) {
  if (!module) return;
  entry_ = FindImportEntry(module, dll, function);
  if (!entry_) return;
  previous_ = *entry_;
  WriteEntry(entry_, replacement);
}

ImportReplacement::~ImportReplacement() {
  if (entry_) WriteEntry(entry_, previous_);
}
