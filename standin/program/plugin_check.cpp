#include "plugin_check.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <vector>

namespace tarvokhost {
namespace {

constexpr size_t kMaxFileBytes = 64u << 20;
constexpr DWORD kMaxEntries = 65536;  // ordinals are 16-bit
constexpr size_t kMaxName = 256;

// The DLLs that Windows itself supplies: the only ones a plug-in may need
// beside the host module.
const char *const kSystemDlls[] = {"kernel32.dll", "user32.dll",   "gdi32.dll",    "advapi32.dll", "msvcrt.dll",
                                   "ntdll.dll",    "shell32.dll",  "shlwapi.dll",  "ole32.dll",    "oleaut32.dll",
                                   "comctl32.dll", "comdlg32.dll", "version.dll",  "winmm.dll",    "ws2_32.dll"};

constexpr char kHostModule[] = "TARVOK.DLL";
constexpr char kExportName[] = "Merokast.dll";
constexpr DWORD kOrdinalBase = 30001;
constexpr DWORD kEntries = 9;
constexpr WORD kTranslatorOrdinal = 30005;
const std::set<DWORD> kFilled = {30001, 30008, 30009};

bool SameName(const std::string &a, const char *b) { return _stricmp(a.c_str(), b) == 0; }

bool IsSystemDll(const std::string &name) {
  return std::any_of(std::begin(kSystemDlls), std::end(kSystemDlls), [&](const char *s) { return SameName(name, s); });
}

// The file's bytes, read through bounds-checked accessors only: a damaged
// or hostile file must give a verdict, never a fault.
class PeFile {
 public:
  explicit PeFile(std::vector<unsigned char> bytes) : bytes_(std::move(bytes)) {}

  bool Parse(std::string *problem) {
    IMAGE_DOS_HEADER dos;
    if (!Read(0, &dos) || dos.e_magic != IMAGE_DOS_SIGNATURE) return *problem = "no MZ header", false;
    DWORD signature = 0;
    size_t nt = static_cast<size_t>(dos.e_lfanew);
    if (dos.e_lfanew < 0 || !Read(nt, &signature) || signature != IMAGE_NT_SIGNATURE)
      return *problem = "no PE header", false;
    if (!Read(nt + 4, &file_)) return *problem = "the PE header is cut off", false;
    if (file_.Machine != IMAGE_FILE_MACHINE_I386) return *problem = "not built for 32-bit x86", false;
    if (!(file_.Characteristics & IMAGE_FILE_DLL)) return *problem = "a program, not a DLL", false;
    size_t optional = nt + 4 + sizeof file_;
    WORD magic = 0;
    if (!Read(optional, &magic) || magic != IMAGE_NT_OPTIONAL_HDR32_MAGIC) return *problem = "not a PE32 image", false;
    if (file_.SizeOfOptionalHeader < sizeof optional_ || !Read(optional, &optional_))
      return *problem = "the optional header is cut off", false;
    size_t table = optional + file_.SizeOfOptionalHeader;
    for (WORD i = 0; i < file_.NumberOfSections; ++i) {
      IMAGE_SECTION_HEADER section;
      if (!Read(table + i * sizeof section, &section)) return *problem = "the section table is cut off", false;
      sections_.push_back(section);
    }
    return true;
  }

  const IMAGE_DATA_DIRECTORY *Directory(DWORD index) const {
    if (index >= optional_.NumberOfRvaAndSizes || index >= IMAGE_NUMBEROF_DIRECTORY_ENTRIES) return nullptr;
    const IMAGE_DATA_DIRECTORY &d = optional_.DataDirectory[index];
    return d.VirtualAddress ? &d : nullptr;
  }

  DWORD imageBase() const { return optional_.ImageBase; }

  template <class T>
  bool ReadRva(DWORD rva, T *value) const {
    size_t offset = 0;
    return Offset(rva, sizeof *value, &offset) && Read(offset, value);
  }

  // A zero-terminated name at rva; false when it runs past its section.
  bool Name(DWORD rva, std::string *name) const {
    name->clear();
    for (DWORD i = 0; i < kMaxName; ++i) {
      char c = 0;
      if (!ReadRva(rva + i, &c)) return false;
      if (!c) return true;
      *name += c;
    }
    return false;
  }

 private:
  template <class T>
  bool Read(size_t offset, T *value) const {
    if (offset > bytes_.size() || bytes_.size() - offset < sizeof *value) return false;
    memcpy(value, bytes_.data() + offset, sizeof *value);
    return true;
  }

  bool Offset(DWORD rva, size_t size, size_t *offset) const {
    for (const IMAGE_SECTION_HEADER &s : sections_) {
      DWORD span = std::max(s.Misc.VirtualSize, s.SizeOfRawData);
      if (rva < s.VirtualAddress || rva - s.VirtualAddress >= span) continue;
      DWORD into = rva - s.VirtualAddress;
      if (into > s.SizeOfRawData || s.SizeOfRawData - into < size) return false;
      *offset = static_cast<size_t>(s.PointerToRawData) + into;
      return true;
    }
    return false;
  }

  std::vector<unsigned char> bytes_;
  IMAGE_FILE_HEADER file_{};
  IMAGE_OPTIONAL_HEADER32 optional_{};
  std::vector<IMAGE_SECTION_HEADER> sections_;
};

class Report {
 public:
  void Check(bool ok, const std::string &text) {
    printf("  %-5s %s\n", ok ? "ok" : "FAIL", text.c_str());
    failed_ += !ok;
  }
  int failed() const { return failed_; }

 private:
  int failed_ = 0;
};

std::string List(const std::vector<std::string> &items) {
  std::string out;
  for (const std::string &s : items) out += (out.empty() ? "" : ", ") + s;
  return out.empty() ? "none" : out;
}

std::string Ordinals(const std::set<DWORD> &ordinals) {
  constexpr size_t kShown = 12;
  std::vector<std::string> items;
  for (DWORD o : ordinals) {
    if (items.size() == kShown) {
      items.push_back("... (" + std::to_string(ordinals.size()) + " in all)");
      break;
    }
    items.push_back(std::to_string(o));
  }
  return List(items);
}

void CheckExports(const PeFile &pe, Report &report) {
  const IMAGE_DATA_DIRECTORY *dir = pe.Directory(IMAGE_DIRECTORY_ENTRY_EXPORT);
  IMAGE_EXPORT_DIRECTORY exports;
  if (!dir || !pe.ReadRva(dir->VirtualAddress, &exports)) return report.Check(false, "an export directory: it has none");
  std::string name;
  bool named = pe.Name(exports.Name, &name);
  report.Check(named && name == kExportName, "export directory named \"" + std::string(kExportName) + "\"" +
                                                 (named && name == kExportName ? "" : ": it is named \"" + name + "\""));
  bool layout = exports.Base == kOrdinalBase && exports.NumberOfFunctions == kEntries;
  report.Check(layout, "ordinal base 30001 with 9 entries" +
                           (layout ? std::string() : ": base " + std::to_string(exports.Base) + " with " +
                                                         std::to_string(exports.NumberOfFunctions) + " entries"));
  std::set<DWORD> filled;
  bool readable = exports.NumberOfFunctions <= kMaxEntries;
  for (DWORD i = 0; readable && i < exports.NumberOfFunctions; ++i) {
    DWORD rva = 0;
    readable = pe.ReadRva(exports.AddressOfFunctions + i * 4, &rva);
    if (readable && rva) filled.insert(exports.Base + i);
  }
  report.Check(readable && filled == kFilled,
               "entry points at 30001, 30008 and 30009 only" +
                   (!readable ? std::string(": the export address table cannot be read")
                              : filled == kFilled ? std::string() : ": it fills " + Ordinals(filled)));
  report.Check(exports.NumberOfNames == 0,
               "no exports by name" +
                   (exports.NumberOfNames ? ": it has " + std::to_string(exports.NumberOfNames) : std::string()));
}

struct HostImports {
  bool found = false;
  std::set<DWORD> ordinals;
  std::vector<std::string> byName;
  bool readable = true;
  bool delayed = false;  // the loader must resolve 30005 before the plug-in runs
};

// The functions one import descriptor takes from its DLL.
void ReadThunks(const PeFile &pe, DWORD rva, HostImports *host) {
  for (DWORD i = 0; i < kMaxEntries; ++i) {
    DWORD thunk = 0;
    if (!pe.ReadRva(rva + i * 4, &thunk)) {
      host->readable = false;
      return;
    }
    if (!thunk) return;
    std::string name;
    if (thunk & IMAGE_ORDINAL_FLAG32)
      host->ordinals.insert(thunk & 0xFFFF);
    else
      host->byName.push_back(pe.Name(thunk + 2, &name) ? name : "?");
  }
  host->readable = false;
}

void CheckImports(const PeFile &pe, Report &report) {
  HostImports host;
  std::vector<std::string> system, others;
  const IMAGE_DATA_DIRECTORY *dir = pe.Directory(IMAGE_DIRECTORY_ENTRY_IMPORT);
  for (DWORD i = 0; dir && i < 1024; ++i) {
    IMAGE_IMPORT_DESCRIPTOR d;
    if (!pe.ReadRva(dir->VirtualAddress + i * sizeof d, &d)) {
      host.readable = false;
      break;
    }
    if (!d.Name) break;
    std::string name;
    if (!pe.Name(d.Name, &name)) name = "?";
    if (SameName(name, kHostModule)) {
      host.found = true;
      ReadThunks(pe, d.OriginalFirstThunk ? d.OriginalFirstThunk : d.FirstThunk, &host);
    } else {
      (IsSystemDll(name) ? system : others).push_back(name);
    }
  }
  const IMAGE_DATA_DIRECTORY *delay = pe.Directory(IMAGE_DIRECTORY_ENTRY_DELAY_IMPORT);
  for (DWORD i = 0; delay && i < 1024; ++i) {
    IMAGE_DELAYLOAD_DESCRIPTOR d;
    if (!pe.ReadRva(delay->VirtualAddress + i * sizeof d, &d) || !d.DllNameRVA) break;
    // Old-style records hold addresses, not RVAs.
    DWORD nameRva = d.Attributes.RvaBased ? d.DllNameRVA : d.DllNameRVA - pe.imageBase();
    std::string name;
    if (!pe.Name(nameRva, &name)) name = "?";
    if (SameName(name, kHostModule))
      host.delayed = true;
    else
      (IsSystemDll(name) ? system : others).push_back(name + " (delayed)");
  }
  bool hostOk = host.found && host.readable && !host.delayed && host.byName.empty() &&
                host.ordinals == std::set<DWORD>{kTranslatorOrdinal};
  std::string why;
  if (!host.found) why = ": it imports nothing from it";
  else if (!host.readable) why = ": its import table cannot be read";
  else if (host.delayed) why = ": it loads TARVOK.DLL late (a delayed import)";
  else if (!hostOk) why = ": it imports ordinals " + Ordinals(host.ordinals) + "; by name: " + List(host.byName);
  report.Check(hostOk, "from TARVOK.DLL: ordinal 30005 only, by ordinal" + why);
  report.Check(others.empty(), "no DLLs beside TARVOK.DLL but system DLLs (" + List(system) + ")" +
                                   (others.empty() ? std::string() : ": it also needs " + List(others)));
}

std::string FileName(const std::string &path) {
  size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool ReadWholeFile(const std::string &path, std::vector<unsigned char> *bytes) {
  FILE *file = fopen(path.c_str(), "rb");
  if (!file) return false;
  unsigned char chunk[65536];
  size_t n = 0;
  while ((n = fread(chunk, 1, sizeof chunk, file)) > 0 && bytes->size() <= kMaxFileBytes)
    bytes->insert(bytes->end(), chunk, chunk + n);
  fclose(file);
  return true;
}

}  // namespace

int CheckPluginFile(const std::string &path) {
  std::vector<unsigned char> bytes;
  if (!ReadWholeFile(path, &bytes)) {
    printf("Plug-in file check: %s cannot be read\n", path.c_str());
    return 2;
  }
  printf("Plug-in file check: %s (read from the file, not loaded)\n", FileName(path).c_str());
  PeFile pe(std::move(bytes));
  Report report;
  std::string problem;
  bool parsed = pe.Parse(&problem);
  report.Check(parsed, "a 32-bit Windows DLL (PE32, x86)" + (parsed ? std::string() : ": " + problem));
  if (parsed) {
    CheckExports(pe, report);
    CheckImports(pe, report);
  }
  if (report.failed()) {
    printf("Verdict: DOES NOT FIT the host; do not install this file.\n");
    return 1;
  }
  printf("Verdict: fits the host (interface level 112 and the record sizes are checked when it starts).\n");
  return 0;
}

}  // namespace tarvokhost
