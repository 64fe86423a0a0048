#include <stddef.h>
#include <string.h>

#include "standin_imports.h"

namespace standin {
namespace {

// The mapped image of a module, as far as its headers say it reaches.
class MappedImage {
 public:
  explicit MappedImage(HMODULE module) {
    if (!ReadHeaders(reinterpret_cast<BYTE *>(module))) base_ = nullptr;
  }

  DWORD imports() const { return imports_; }

  // Element `index` of an array of T at rva, when the array up to it lies
  // inside the image.
  template <typename T>
  T *At(DWORD rva, size_t index = 0) const {
    if (!base_ || rva > size_ || index >= (size_ - rva) / sizeof(T)) return nullptr;
    return reinterpret_cast<T *>(base_ + rva) + index;
  }

  // A text at rva whose terminator lies inside the image.
  const char *TextAt(DWORD rva) const {
    if (!base_ || rva >= size_) return nullptr;
    const char *text = reinterpret_cast<const char *>(base_ + rva);
    return memchr(text, 0, size_ - rva) ? text : nullptr;
  }

 private:
  bool ReadHeaders(BYTE *base) {
    MEMORY_BASIC_INFORMATION headers{};
    if (!base || !VirtualQuery(base, &headers, sizeof headers) || headers.BaseAddress != base) return false;
    // Until the optional header is read, only the headers' own pages are known to be there.
    base_ = base;
    size_ = headers.RegionSize;
    const auto *dos = At<const IMAGE_DOS_HEADER>(0);
    if (!dos || dos->e_magic != IMAGE_DOS_SIGNATURE || dos->e_lfanew < 0) return false;
    const auto *nt = At<const IMAGE_NT_HEADERS32>(static_cast<DWORD>(dos->e_lfanew));
    if (!nt || nt->Signature != IMAGE_NT_SIGNATURE || nt->OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR32_MAGIC ||
        nt->OptionalHeader.NumberOfRvaAndSizes <= IMAGE_DIRECTORY_ENTRY_IMPORT ||
        nt->OptionalHeader.SizeOfImage < size_)
      return false;
    size_ = nt->OptionalHeader.SizeOfImage;
    imports_ = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT].VirtualAddress;
    return true;
  }

  BYTE *base_ = nullptr;
  size_t size_ = 0;
  DWORD imports_ = 0;
};

// The imports by name of one descriptor, appended to `found`.
void AddNamedImports(const MappedImage &image, const IMAGE_IMPORT_DESCRIPTOR &import, const char *dll,
                     std::vector<NamedImport> *found) {
  for (size_t i = 0;; ++i) {
    const auto *name = image.At<const IMAGE_THUNK_DATA32>(import.OriginalFirstThunk, i);
    auto *entry = image.At<void *>(import.FirstThunk, i);
    if (!name || !entry || !name->u1.AddressOfData) return;
    if (IMAGE_SNAP_BY_ORDINAL32(name->u1.Ordinal)) continue;
    if (name->u1.AddressOfData > MAXDWORD - offsetof(IMAGE_IMPORT_BY_NAME, Name)) return;
    const char *function = image.TextAt(name->u1.AddressOfData + offsetof(IMAGE_IMPORT_BY_NAME, Name));
    if (!function) return;
    found->push_back({dll, function, entry});
  }
}

}  // namespace

std::vector<NamedImport> NamedImports(HMODULE module) {
  std::vector<NamedImport> found;
  const MappedImage image(module);
  if (!image.imports()) return found;
  for (size_t i = 0;; ++i) {
    const auto *import = image.At<const IMAGE_IMPORT_DESCRIPTOR>(image.imports(), i);
    if (!import || !import->Name) break;
    const char *dll = image.TextAt(import->Name);
    if (!dll) break;
    if (import->OriginalFirstThunk) AddNamedImports(image, *import, dll, &found);
  }
  return found;
}

bool WriteImportEntry(void **entry, const void *value) {
  DWORD protection = 0;
  if (!VirtualProtect(entry, sizeof *entry, PAGE_READWRITE, &protection)) return false;
  *entry = const_cast<void *>(value);
  VirtualProtect(entry, sizeof *entry, protection, &protection);
  return true;
}

}  // namespace standin
