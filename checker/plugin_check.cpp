/*
 * Judges whether a plug-in DLL fits its host, TARVOK.DLL, by reading its bytes, and prints one
 * finding after another and then a verdict. CheckPluginFile reads the path and hands the bytes to
 * CheckPluginBytes, which parses them, compares the checksum and lets CheckTables read and test
 * exports, imports and version. The findings gather in one Report, while damage travels separately
 * as a flag or a false return, because Verdict ranks a damaged file above one that merely does not
 * fit. Parsing must succeed first, since the later steps take headers and tables from the parsed
 * PeFile.
 */
#include "checker/plugin_check.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "checker/output.h"
#include "checker/pe_file.h"

namespace checker {
namespace {

constexpr char kHostModule[] = "TARVOK.DLL";
constexpr char kExportName[] = "Merokast.dll";
// With 9 entries the ordinals run from 30001 to 30001 + 9 - 1 = 30009.
constexpr uint32_t kOrdinalBase = 30001;
constexpr uint32_t kEntries = 9;
// The one function the plug-in takes from the host. The number also falls inside the plug-in's own
// export range, but there its entry stays empty.
constexpr uint32_t kTranslatorOrdinal = 30005;
// Must stay ascending: it is compared as a whole vector with PeExports::filled, which is
// ascending, so the same ordinals in another order would count as different.
const std::vector<uint32_t> kFilled = {30001, 30008, 30009};

constexpr char kUniversalCrt[] = "Windows 10, or Windows 7 SP1, 8 or 8.1 with the Universal C Runtime update";

// The DLLs that every Windows supplies.
const char *const kSystemDlls[] = {"kernel32.dll", "user32.dll",   "gdi32.dll",   "advapi32.dll", "msvcrt.dll",
                                   "ntdll.dll",    "shell32.dll",  "shlwapi.dll", "ole32.dll",    "oleaut32.dll",
                                   "comctl32.dll", "comdlg32.dll", "version.dll", "winmm.dll",    "ws2_32.dll"};
// System DLLs that only newer Windows versions have; a name ending in "-"
// stands for every API set that starts with it.
struct NewerSystemDll {
  const char *name;
  const char *needs;
};
// The first match wins, so the longer prefix has to stand before the shorter one:
// api-ms-win-crt-runtime-l1-1-0.dll fits both, and in the reverse order it would be reported with
// the wrong Windows requirement.
const NewerSystemDll kNewerSystemDlls[] = {
    {"ucrtbase.dll", kUniversalCrt},
    {"kernelbase.dll", "Windows 7 or later"},
    {"api-ms-win-crt-", kUniversalCrt},
    {"api-ms-win-", "Windows 7 or later (an API set; some sets need Windows 8 or 10)"}};

// Ignores case, as Windows does for DLL names, so KERNEL32.dll matches kernel32.dll. The extension
// counts: a bare "kernel32" does not match.
bool SameName(const std::string &a, const char *b) { return _stricmp(a.c_str(), b) == 0; }

// Whether Windows supplies the DLL; *needs then names the Windows it needs,
// or is null for every Windows.
bool IsSystemDll(const std::string &name, const char **needs) {
  *needs = nullptr;
  // These are tried first and leave *needs null, which CheckImports takes as nothing to report.
  for (const char *dll : kSystemDlls)
    if (SameName(name, dll)) return true;
  for (const NewerSystemDll &dll : kNewerSystemDlls) {
    size_t length = strlen(dll.name);
    // A trailing "-" turns the entry into a prefix, and then only its own length is compared;
    // other entries must match the full name.
    bool prefix = dll.name[length - 1] == '-';
    if (prefix ? _strnicmp(name.c_str(), dll.name, length) == 0 : SameName(name, dll.name)) {
      *needs = dll.needs;
      return true;
    }
  }
  return false;
}

// Joins with ", " and gives "none" for an empty list, so a message built around it never shows a
// gap.
std::string List(const std::vector<std::string> &items) {
  std::string out;
  for (const std::string &s : items) out += (out.empty() ? "" : ", ") + s;
  return out.empty() ? "none" : out;
}

std::string Ordinals(const std::vector<uint32_t> &ordinals) {
  // Caps the length of a message for a file with a great many ordinals: 13 of them print as the
  // first 12 and then "... (13 in all)".
  constexpr size_t kShown = 12;
  std::vector<std::string> items;
  for (uint32_t o : ordinals) {
    if (items.size() == kShown) {
      items.push_back("... (" + std::to_string(ordinals.size()) + " in all)");
      break;
    }
    items.push_back(std::to_string(o));
  }
  return List(items);
}

// A checksum of 0 is "not set", as the loader of a DLL takes it.
void CheckChecksum(const PeFile &pe, Report &report, bool *damaged) {
  uint32_t stored = pe.optionalHeader().CheckSum;
  // Leaves *damaged as it was, so an unset checksum cannot decide the verdict.
  if (!stored) return report.Line("info", "no checksum is set, so none is compared");
  uint32_t computed = PeChecksum(pe.bytes(), pe.checksumOffset());
  bool same = computed == stored;
  report.Check(same,
               "checksum " + Hex(stored, 8) + " matches the file's bytes" +
                   (same ? std::string()
                         : ": its bytes give " + Hex(computed, 8) + ", so the file was changed after it was built"));
  *damaged |= !same;
}

void CheckExports(const PeExports &exports, Report &report) {
  // ReadExports treats a missing table as no error and leaves the defaults, so an empty name with
  // zero entries means there is no directory. The remaining export checks would only repeat that
  // one failure.
  if (exports.name.empty() && !exports.entries) return report.Check(false, "an export directory: it has none");
  // Compared exactly, case included, unlike the DLL names that go through SameName.
  bool named = exports.name == kExportName;
  report.Check(named, "export directory named \"" + std::string(kExportName) + "\"" +
                          (named ? "" : ": it is named \"" + exports.name + "\""));
  bool layout = exports.base == kOrdinalBase && exports.entries == kEntries;
  report.Check(layout,
               "ordinal base 30001 with 9 entries" + (layout ? std::string()
                                                             : ": base " + std::to_string(exports.base) + " with " +
                                                                   std::to_string(exports.entries) + " entries"));
  // Neither a missing nor an extra entry point passes: {30001, 30008} fails, and so does a list
  // that adds 30005.
  bool filled = exports.filled == kFilled;
  report.Check(filled, "entry points at 30001, 30008 and 30009 only" +
                           (filled ? std::string() : ": it fills " + Ordinals(exports.filled)));
  report.Check(!exports.named,
               "no exports by name" + (exports.named ? ": it has " + std::to_string(exports.named) : std::string()));
}

void CheckImports(const std::vector<PeImport> &imports, Report &report) {
  // Imports are sorted three ways: those from the host are gathered for an exact comparison,
  // system DLLs are listed, and others makes its check fail if anything lands in it.
  std::vector<std::string> system, others, needs;
  std::vector<uint32_t> hostOrdinals;
  std::vector<std::string> hostNames;
  bool found = false, delayed = false;
  for (const PeImport &import : imports) {
    if (SameName(import.dll, kHostModule)) {
      found = true;
      delayed |= import.delayed;  // the loader must resolve 30005 before the plug-in runs
      // Appended, not assigned, because the host may turn up in more than one import entry, for
      // instance one normal and one delayed. What is judged below is the sum of them.
      hostOrdinals.insert(hostOrdinals.end(), import.ordinals.begin(), import.ordinals.end());
      hostNames.insert(hostNames.end(), import.names.begin(), import.names.end());
      continue;
    }
    std::string shown = import.dll + (import.delayed ? " (delayed)" : "");
    const char *windows = nullptr;
    bool isSystem = IsSystemDll(import.dll, &windows);
    (isSystem ? system : others).push_back(shown);
    if (windows) needs.push_back(import.dll + " needs " + windows);
  }
  // The ordinals must equal the one-element list {30005}. An extra ordinal, a second 30005 from
  // another entry, or any import by name fails the check.
  bool hostOk = found && !delayed && hostNames.empty() && hostOrdinals == std::vector<uint32_t>{kTranslatorOrdinal};
  // Only the first reason that applies is given; the ordinal and name lists are printed when the
  // host is imported normally but with the wrong functions.
  std::string why;
  if (!found)
    why = ": it imports nothing from it";
  else if (delayed)
    why = ": it loads TARVOK.DLL late (a delayed import)";
  else if (!hostOk)
    why = ": it imports ordinals " + Ordinals(hostOrdinals) + "; by name: " + List(hostNames);
  report.Check(hostOk, "from TARVOK.DLL: ordinal 30005 only, by ordinal" + why);
  report.Check(others.empty(), "no DLLs beside TARVOK.DLL but system DLLs (" + List(system) + ")" +
                                   (others.empty() ? std::string() : ": it also needs " + List(others)));
  // Told as information beside the checks, since a newer Windows requirement is no misfit with the
  // host.
  for (const std::string &need : needs) report.Line("info", need);
}

// The exports of one of this Windows' own DLLs, read once from its system
// folder; nullptr when there is no such file (API sets may have none).
const PeExports *SystemExports(const std::string &dll) {
  // Lives as long as the program and owns the tables, so the returned pointers stay valid. Holding
  // them by unique_ptr keeps each table in place while the map grows.
  static std::map<std::string, std::unique_ptr<PeExports>> cache;
  std::string key = dll;
  // Import tables spell DLL names in varying case; one lower-case key keeps KERNEL32.dll and
  // kernel32.dll from being read twice.
  std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return static_cast<char>(tolower(c)); });
  auto found = cache.find(key);
  if (found != cache.end()) return found->second.get();
  // Creates the entry, still null, before anything is read. If a step below fails, the null stays
  // behind, and later calls return nullptr at once without trying the file again.
  std::unique_ptr<PeExports> &exports = cache[key];
  wchar_t folder[MAX_PATH];
  UINT n = GetSystemDirectoryW(folder, MAX_PATH);
  // GetSystemDirectoryW returns 0 on failure and the size it needs when the buffer is too small;
  // in both cases folder holds no usable path.
  if (!n || n >= MAX_PATH) return nullptr;
  std::vector<unsigned char> bytes;
  PeFile pe;
  PeProblem problem;
  auto read = std::make_unique<PeExports>();
  if (!ReadWholeFile(Utf8(folder) + "\\" + dll, &bytes) || !pe.Parse(std::move(bytes), &problem) ||
      !pe.ReadExports(read.get(), &problem))
    return nullptr;
  // CheckSystemFunctions looks names up with binary_search, which needs this order. The filled
  // ordinals are ascending already.
  std::sort(read->names.begin(), read->names.end());
  exports = std::move(read);
  return exports.get();
}

// What the loader resolves from Windows' own DLLs must be there, or Windows
// refuses the whole plug-in (error 127): looked up in this Windows' DLLs.
void CheckSystemFunctions(const std::vector<PeImport> &imports, Report &report) {
  std::vector<std::string> lacking, unread;
  size_t looked = 0;
  for (const PeImport &import : imports) {
    const char *windows = nullptr;
    // A delayed import is resolved at its first use, so a lacking function there does not stop the
    // load. Host imports and DLLs of unknown origin are judged in CheckImports.
    if (import.delayed || SameName(import.dll, kHostModule) || !IsSystemDll(import.dll, &windows)) continue;
    const PeExports *exports = SystemExports(import.dll);
    // An unread DLL does not fail the check; it is listed at the end, and its functions are left
    // out of the count.
    if (!exports) {
      unread.push_back(import.dll);
      continue;
    }
    // The comma counts the lookup before testing it, so looked includes both found and lacking
    // functions.
    for (const std::string &name : import.names)
      if (++looked, !std::binary_search(exports->names.begin(), exports->names.end(), name))
        lacking.push_back(import.dll + " " + name);
    for (uint32_t ordinal : import.ordinals)
      if (++looked, !std::binary_search(exports->filled.begin(), exports->filled.end(), ordinal))
        lacking.push_back(import.dll + " ordinal " + std::to_string(ordinal));
  }
  report.Check(lacking.empty(),
               "the " + std::to_string(looked) + " functions it takes from system DLLs are in this Windows" +
                   (lacking.empty() ? std::string()
                                    : ": it lacks " + List(lacking) + ", so Windows would refuse to load it here"));
  if (!unread.empty())
    report.Line("info", "not looked up, no such file in this Windows' system folder: " + List(unread));
}

// The Windows that the file's subsystem version asks for.
void ShowSubsystemVersion(const IMAGE_OPTIONAL_HEADER32 &o, Report &report) {
  struct Named {
    unsigned major, minor;
    const char *windows;
  };
  static const Named kWindows[] = {{4, 0, "Windows 95 and NT 4.0"}, {5, 0, "Windows 2000"}, {5, 1, "Windows XP"},
                                   {6, 0, "Windows Vista"},         {6, 1, "Windows 7"},    {6, 2, "Windows 8"},
                                   {6, 3, "Windows 8.1"},           {10, 0, "Windows 10"}};
  std::string version = std::to_string(o.MajorSubsystemVersion) + "." + std::to_string(o.MinorSubsystemVersion);
  // Stands when no row matches exactly: 6.1 becomes "Windows 7", while 6.4 would be shown as
  // "Windows 6.4".
  std::string windows = "Windows " + version;
  for (const Named &n : kWindows)
    if (n.major == o.MajorSubsystemVersion && n.minor == o.MinorSubsystemVersion) windows = n.windows;
  report.Line("info", "subsystem version " + version + ": it asks for " + windows + " or later");
}

// The fixed version and, per language block, the strings that tell one
// build from another.
void ShowVersion(const VersionInfo &version) {
  std::string line = "Version: " + std::to_string(version.fileVersion[0]) + "." +
                     std::to_string(version.fileVersion[1]) + "." + std::to_string(version.fileVersion[2]) + "." +
                     std::to_string(version.fileVersion[3]) + "\n";
  static const char *const kShown[] = {"FileDescription", "FileVersion", "ProductVersion"};
  for (const VersionStrings &block : version.blocks) {
    std::string values;
    // The outer loop runs over the wanted names, so the output keeps their order whatever order
    // the block stores them in.
    for (const char *name : kShown)
      for (const auto &value : block.values)
        if (value.first == name) values += std::string(values.empty() ? "" : ", ") + name + " \"" + value.second + "\"";
    wchar_t language[64] = L"";
    // The key is eight hex digits, four for the language and four for the code page: "041504E2"
    // gives language 0x0415 = 1045 and code page 0x04E2 = 1250. A key of another length, or a
    // language Windows cannot name, is shown bare.
    unsigned long id = strtoul(block.key.substr(0, 4).c_str(), nullptr, 16);
    std::string name = block.key;
    if (block.key.size() == 8 &&
        GetLocaleInfoW(MAKELCID(id, SORT_DEFAULT), LOCALE_SENGLISHLANGUAGENAME, language, 64)) {
      name += " (" + Utf8(language) + ", code page " +
              std::to_string(strtoul(block.key.substr(4).c_str(), nullptr, 16)) + ")";
    }
    line += "  " + name + ": " + (values.empty() ? "no version strings" : values) + "\n";
  }
  Print(line);
}

// Every table that a host or the loader follows, once the headers are
// known to be sound; false when one is damaged.
bool CheckTables(const PeFile &pe, Report &report, VersionInfo *version, bool *hasVersion) {
  PeProblem problem;
  PeExports exports;
  std::vector<PeImport> imports;
  // Stops at the first reader that fails, so problem.text holds that one's reason. CheckLoadable
  // goes first, as its findings concern what the loader acts on before any code runs.
  if (!pe.CheckLoadable(&problem) || !pe.ReadExports(&exports, &problem) || !pe.ReadImports(&imports, &problem)) {
    report.Check(false, "the file is undamaged: " + problem.text);
    return false;
  }
  *hasVersion = pe.ReadVersion(version, &problem);
  // ReadVersion returns false both for no resource and for a damaged one, so the reason text tells
  // them apart. This relies on the text still being empty after the readers above succeeded.
  if (!problem.text.empty()) {
    report.Check(false, "the file is undamaged: " + problem.text);
    return false;
  }
  CheckExports(exports, report);
  CheckImports(imports, report);
  CheckSystemFunctions(imports, report);
  ShowSubsystemVersion(pe.optionalHeader(), report);
  // True means the tables could be read, not that they fit; misfits found above are kept in the
  // report.
  return true;
}

int Verdict(bool damaged, const Report &report) {
  // Tested before the report, because a damaged file usually has failed checks too and would
  // otherwise be called a misfit.
  if (damaged) {
    Print(
        "Verdict: DAMAGED: this file cannot be used; copy it again from the release archive "
        "(its SHA256SUMS tells a whole copy).\n");
    return kDamaged;
  }
  if (report.failed()) {
    Print("Verdict: DOES NOT FIT the host; do not install this file.\n");
    return kDoesNotFit;
  }
  Print("Verdict: fits the host (interface level 112 and the record sizes are checked when it starts).\n");
  return kFits;
}

}  // namespace

int CheckPluginFile(const std::string &path) {
  std::vector<unsigned char> bytes;
  if (!ReadWholeFile(path, &bytes)) {
    Print("Plug-in file check: " + path + " cannot be read: check the path and that you may read the file.\n");
    // An unreadable file gives the same result code as a damaged one, but no verdict line is
    // printed.
    return kDamaged;
  }
  return CheckPluginBytes(path, std::move(bytes));
}

int CheckPluginBytes(const std::string &path, std::vector<unsigned char> bytes) {
  Print("Plug-in file check: " + path + " (read from the file, not loaded)\n");
  PeFile pe;
  PeProblem problem;
  Report report;
  // Taken now because the bytes are moved into Parse below, and the size is still needed for the
  // message.
  size_t size = bytes.size();
  if (!pe.Parse(std::move(bytes), &problem)) {
    report.Check(false, (problem.damaged ? "the file is whole and undamaged: " : "a 32-bit Windows DLL (PE32, x86): ") +
                            problem.text);
    // A whole file of the wrong kind, such as a 64-bit DLL, comes here with damaged false; the
    // failed check just reported then makes the verdict "does not fit".
    return Verdict(problem.damaged, report);
  }
  report.Check(true, "a 32-bit Windows DLL (PE32, x86)");
  report.Check(true, "the file is whole: its headers and " + std::to_string(pe.sections().size()) +
                         " sections lie inside its " + Number(size) + " bytes");
  bool damaged = false;
  CheckChecksum(pe, report, &damaged);
  VersionInfo version;
  bool hasVersion = false;
  // Damaged tables settle the verdict whatever the checksum said, and the version is not shown.
  if (!CheckTables(pe, report, &version, &hasVersion)) return Verdict(true, report);
  if (hasVersion)
    ShowVersion(version);
  else
    Print("Version: the file carries no version resource\n");
  return Verdict(damaged, report);
}

}  // namespace checker
