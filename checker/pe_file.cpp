/*
 * Reads a 32-bit Windows DLL from a vector of bytes and judges whether its structure holds
 * together, without having Windows load it. Parse has to succeed first: it fills the headers and
 * the section table on which the const methods rely. Those methods start from a data directory's
 * RVA and translate it to a file offset through the section table before they read. The first
 * mismatch ends a check with false and a PeProblem, whose damaged flag separates a broken file
 * from one that is merely of the wrong kind.
 */
#include "checker/pe_file.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "checker/output.h"

namespace checker {
namespace {

// 256 MB, enforced while ReadWholeFile reads; Parse itself sets no such limit.
constexpr size_t kMaxFileBytes = 256u << 20;
constexpr uint32_t kMaxSections = 96;    // the loader's own limit
constexpr uint32_t kMaxEntries = 65536;  // ordinals are 16-bit
// Bounds the walk through a descriptor list that lacks its closing zero entry.
constexpr uint32_t kMaxDescriptors = 4096;

// The constant false lets a caller record the problem and leave in one return statement.
bool Fail(PeProblem *problem, bool damaged, std::string text) {
  problem->damaged = damaged;
  problem->text = std::move(text);
  return false;
}

bool Damaged(PeProblem *problem, std::string text) { return Fail(problem, true, std::move(text)); }

// A power of two has a single bit, which value - 1 lacks: 0x1000 & 0x0FFF is 0, while 0x1800 &
// 0x17FF leaves 0x1000. Zero is refused.
bool PowerOfTwo(uint32_t value) { return value && !(value & (value - 1)); }

// Works in 64 bits, so an address near 4 GB does not wrap to a small one. 0x1234 aligned to 0x1000
// gives 0x2000. The alignment must not be zero.
uint64_t AlignUp(uint64_t value, uint32_t alignment) { return (value + alignment - 1) / alignment * alignment; }

std::string SectionName(const IMAGE_SECTION_HEADER &s) {
  return std::string(reinterpret_cast<const char *>(s.Name), strnlen(reinterpret_cast<const char *>(s.Name), 8));
}

}  // namespace

// Adds the file as little-endian 16-bit words, folds each carry back into the low 16 bits and adds
// the file's length at the end. The words 0xFFFF and 0x0002 sum to 0x10001, fold to 2 and, with
// the length of 4, give 6. The checksum field counts as zero, since its value cannot be part of
// its own sum; an odd last byte is paired with a zero.
uint32_t PeChecksum(const std::vector<unsigned char> &bytes, size_t checksumOffset) {
  uint64_t sum = 0;
  for (size_t i = 0; i < bytes.size(); i += 2) {
    uint32_t word = bytes[i] | (i + 1 < bytes.size() ? bytes[i + 1] << 8 : 0);
    if (i == checksumOffset || i == checksumOffset + 2) word = 0;
    sum += word;
    sum = (sum & 0xFFFF) + (sum >> 16);
  }
  sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<uint32_t>(sum + bytes.size());
}

// The order is a chain of dependencies: later steps index the file with counts and sizes that
// earlier ones have bounded, and && stops at the first failure. Clearing the headers and sections
// first lets one object parse several files in turn.
bool PeFile::Parse(std::vector<unsigned char> bytes, PeProblem *problem) {
  bytes_ = std::move(bytes);
  file_ = {};
  optional_ = {};
  sections_.clear();
  size_t optional = 0;
  return ReadFileHeader(&optional, problem) && ReadOptionalHeader(optional, problem) &&
         ReadSectionTable(optional, problem) && CheckFileData(problem) && CheckDirectories(problem);
}

bool PeFile::CutOff(PeProblem *problem, const std::string &where) const {
  return Damaged(problem, "the file is cut off at " + Number(bytes_.size()) + " bytes, " + where);
}

// The MS-DOS header, the PE signature and the file header: a 32-bit DLL.
bool PeFile::ReadFileHeader(size_t *optional, PeProblem *problem) {
  IMAGE_DOS_HEADER dos;
  if (bytes_.empty()) return Damaged(problem, "the file is empty (0 bytes)");
  // A file of the single byte 'M' passes here, so that it is reported as cut off and not as
  // something other than a program.
  bool mz = bytes_[0] == 'M' && (bytes_.size() < 2 || bytes_[1] == 'Z');
  if (!mz) return Fail(problem, false, "no MZ header: this is no Windows program file at all");
  if (!ReadAt(0, &dos)) return CutOff(problem, "inside its MS-DOS header");
  if (dos.e_lfanew < 0 || static_cast<size_t>(dos.e_lfanew) >= bytes_.size())
    return CutOff(problem, "before its PE header at offset " + Number(static_cast<uint32_t>(dos.e_lfanew)));
  size_t nt = static_cast<size_t>(dos.e_lfanew);
  DWORD signature = 0;
  if (!ReadAt(nt, &signature)) return CutOff(problem, "inside its PE header");
  if (signature != IMAGE_NT_SIGNATURE)
    return Fail(problem, false, "no PE header: an MS-DOS or 16-bit program, not a Windows DLL");
  if (!ReadAt(nt + 4, &file_)) return CutOff(problem, "inside its PE header");
  // The processor is judged before the DLL flag, so a 64-bit program is reported as 64-bit. These
  // refusals leave damaged false: the file may be whole, but it is of the wrong kind.
  WORD machine = file_.Machine;
  if (machine == IMAGE_FILE_MACHINE_AMD64 || machine == IMAGE_FILE_MACHINE_ARM64 || machine == IMAGE_FILE_MACHINE_IA64)
    return Fail(problem, false,
                "a 64-bit file (machine " + Hex(machine) + "): TARVOK is a 32-bit program and loads 32-bit DLLs only");
  if (machine != IMAGE_FILE_MACHINE_I386)
    return Fail(problem, false, "built for another processor (machine " + Hex(machine) + "), not for 32-bit x86");
  if (!(file_.Characteristics & IMAGE_FILE_DLL)) return Fail(problem, false, "a program, not a DLL");
  *optional = nt + 4 + sizeof file_;
  return true;
}

// The optional header: PE32, its data directories within it.
bool PeFile::ReadOptionalHeader(size_t optional, PeProblem *problem) {
  WORD magic = 0;
  if (!ReadAt(optional, &magic)) return CutOff(problem, "inside its optional header");
  if (magic == IMAGE_NT_OPTIONAL_HDR64_MAGIC)
    return Fail(problem, false, "a 64-bit file (PE32+): TARVOK loads 32-bit DLLs only");
  if (magic != IMAGE_NT_OPTIONAL_HDR32_MAGIC)
    return Damaged(problem, "its optional header is damaged (magic " + Hex(magic) + ")");
  // Only the part before the data directories is required, 96 bytes; each directory adds 8. A
  // header of 112 bytes thus has room for two, and a claim of three is refused.
  constexpr size_t kFixedPart = offsetof(IMAGE_OPTIONAL_HEADER32, DataDirectory);
  if (file_.SizeOfOptionalHeader < kFixedPart)
    return Damaged(problem,
                   "its header is damaged: an optional header of " + Number(file_.SizeOfOptionalHeader) + " bytes");
  if (bytes_.size() - optional < file_.SizeOfOptionalHeader) return CutOff(problem, "inside its optional header");
  // The copy is capped on both sides: a longer header is cut to the structure, and a shorter one
  // leaves the remaining directories at the zeros that Parse set.
  memcpy(&optional_, bytes_.data() + optional, std::min<size_t>(file_.SizeOfOptionalHeader, sizeof optional_));
  if (optional_.NumberOfRvaAndSizes > (file_.SizeOfOptionalHeader - kFixedPart) / sizeof(IMAGE_DATA_DIRECTORY))
    return Damaged(problem, "its optional header is damaged: it claims more data directories than it holds");
  // Kept as an offset in the file, the form that PeChecksum takes.
  checksumOffset_ = optional + offsetof(IMAGE_OPTIONAL_HEADER32, CheckSum);
  return true;
}

// The section table, inside the headers and the file.
bool PeFile::ReadSectionTable(size_t optional, PeProblem *problem) {
  const IMAGE_OPTIONAL_HEADER32 &o = optional_;
  if (file_.NumberOfSections == 0 || file_.NumberOfSections > kMaxSections)
    return Damaged(problem, "its header is damaged: it claims " + std::to_string(file_.NumberOfSections) + " sections");
  // The table starts where the file says its optional header ends, which need not be where the
  // structure ends.
  size_t table = optional + file_.SizeOfOptionalHeader;
  size_t tableEnd = table + file_.NumberOfSections * sizeof(IMAGE_SECTION_HEADER);
  if (tableEnd > bytes_.size()) return CutOff(problem, "inside its section table");
  // FileOffset maps each RVA below SizeOfHeaders to the same offset in the file, so that many
  // bytes must be there.
  if (o.SizeOfHeaders > bytes_.size())
    return CutOff(problem, "inside its headers of " + Number(o.SizeOfHeaders) + " bytes");
  sectionTableEnd_ = tableEnd;
  sections_.resize(file_.NumberOfSections);
  memcpy(sections_.data(), bytes_.data() + table, tableEnd - table);
  return true;
}

// Every section's data, the COFF symbols and strings (where long section
// names such as ".gnu_debuglink" stand), and a certificate table, inside the file.
bool PeFile::CheckFileData(PeProblem *problem) const {
  // Collects the furthest end that any part claims, in 64 bits so that offset plus size cannot
  // wrap. One comparison at the end then covers them all, and the message can name the length the
  // file should have had.
  uint64_t fileEnd = 0;
  for (const IMAGE_SECTION_HEADER &s : sections_)
    if (s.SizeOfRawData) fileEnd = std::max<uint64_t>(fileEnd, uint64_t{s.PointerToRawData} + s.SizeOfRawData);
  if (file_.PointerToSymbolTable) {
    // The string table follows the symbols; its first 4 bytes give its size.
    uint64_t strings = uint64_t{file_.PointerToSymbolTable} + uint64_t{file_.NumberOfSymbols} * IMAGE_SIZEOF_SYMBOL;
    // The size counts its own 4 bytes, so a table without strings has size 4. If even that field
    // lies past the end of the file, the default of 4 still pushes fileEnd beyond it and the check
    // below fails. A symbol table at 0x2000 with 10 symbols of 18 bytes has its strings at 0x20B4.
    uint32_t stringsSize = 4;
    if (strings + 4 <= bytes_.size()) memcpy(&stringsSize, bytes_.data() + strings, 4);
    fileEnd = std::max<uint64_t>(fileEnd, strings + std::max<uint32_t>(stringsSize, 4));
  }
  if (const IMAGE_DATA_DIRECTORY *certificates = Directory(IMAGE_DIRECTORY_ENTRY_SECURITY))
    fileEnd = std::max<uint64_t>(fileEnd, uint64_t{certificates->VirtualAddress} + certificates->Size);
  if (fileEnd > bytes_.size())
    return Damaged(problem, "the file is cut off at " + Number(bytes_.size()) + " of " + Number(fileEnd) + " bytes");
  return true;
}

// The header fields the loader acts on: a DLL it loads, alignments and an
// image base it takes, a section table within the headers.
bool PeFile::CheckLoaderHeaders(PeProblem *problem) const {
  const IMAGE_OPTIONAL_HEADER32 &o = optional_;
  if (!(file_.Characteristics & IMAGE_FILE_EXECUTABLE_IMAGE) ||
      file_.Characteristics & (IMAGE_FILE_SYSTEM | IMAGE_FILE_UP_SYSTEM_ONLY))
    return Damaged(problem, "its header is damaged: characteristics " + Hex(file_.Characteristics) +
                                " are not those of a DLL that Windows loads");
  if (!PowerOfTwo(o.SectionAlignment) || !PowerOfTwo(o.FileAlignment) || o.FileAlignment < 512 ||
      o.FileAlignment > 65536 || o.FileAlignment > o.SectionAlignment)
    return Damaged(problem, "its optional header is damaged: section alignment " + Hex(o.SectionAlignment) +
                                " and file alignment " + Hex(o.FileAlignment) + " do not fit together");
  // Windows reserves address space in units of 64 KB, so an image cannot be based between them.
  if (o.ImageBase % 0x10000)
    return Damaged(
        problem, "its optional header is damaged: the image base " + Hex(o.ImageBase) + " is not a multiple of 64 KB");
  // A file offset can be compared with these sizes because the headers are mapped unchanged to the
  // start of the image.
  if (sectionTableEnd_ > o.SizeOfHeaders || o.SizeOfHeaders > o.SizeOfImage)
    return Damaged(problem, "its header is damaged: the headers' size (" + Number(o.SizeOfHeaders) +
                                ") does not hold its section table or exceeds the image");
  return true;
}

// Sections readable, in ascending order, filling the image; their data laid
// out in the same order, as linkers write them.
bool PeFile::CheckSectionLayout(PeProblem *problem) const {
  const IMAGE_OPTIONAL_HEADER32 &o = optional_;
  // Two running ends are kept: next is the lowest address open to the following section, nextData
  // the lowest file offset open to its data. Headers of 0x400 bytes with a section alignment of
  // 0x1000 let the first section start at 0x1000 and its data at 0x400.
  uint64_t next = AlignUp(o.SizeOfHeaders, o.SectionAlignment);
  uint64_t nextData = o.SizeOfHeaders;
  for (const IMAGE_SECTION_HEADER &s : sections_) {
    // The raw size stands in when the virtual size is zero; a section in which both are zero is
    // refused below.
    uint32_t span = s.Misc.VirtualSize ? s.Misc.VirtualSize : s.SizeOfRawData;
    if (s.VirtualAddress % o.SectionAlignment || s.VirtualAddress < next || span == 0 ||
        AlignUp(uint64_t{s.VirtualAddress} + span, o.SectionAlignment) > o.SizeOfImage)
      return Damaged(problem, "its section table is damaged: section \"" + SectionName(s) + "\" at " +
                                  Hex(s.VirtualAddress) + " (" + Number(span) + " bytes) lies outside its image of " +
                                  Number(o.SizeOfImage) + " bytes or overlaps the one before");
    if (!(s.Characteristics & IMAGE_SCN_MEM_READ))
      return Damaged(problem, "its section table is damaged: section \"" + SectionName(s) + "\" cannot be read");
    // A section without raw data, such as one of zero-initialised variables, takes no room in the
    // file. Its data pointer is ignored and nextData stays as it was.
    if (s.SizeOfRawData && s.PointerToRawData < nextData)
      return Damaged(problem, "its section table is damaged: the data of section \"" + SectionName(s) +
                                  "\" overlaps the headers or the section before");
    if (s.SizeOfRawData) nextData = uint64_t{s.PointerToRawData} + s.SizeOfRawData;
    // A section at 0x1000 spanning 0x1234 bytes ends at 0x2234, so the next may start at 0x3000.
    // After the last one, this value must equal the image size.
    next = AlignUp(uint64_t{s.VirtualAddress} + span, o.SectionAlignment);
  }
  if (next != o.SizeOfImage)
    return Damaged(problem, "its optional header is damaged: the image size " + Number(o.SizeOfImage) +
                                " is not where its last section ends (" + Number(next) + ")");
  // Zero means that the DLL has no entry point, which is allowed.
  if (o.AddressOfEntryPoint && !InImage(o.AddressOfEntryPoint, 1))
    return Damaged(problem,
                   "its header is damaged: the entry point " + Hex(o.AddressOfEntryPoint) + " lies outside the image");
  return true;
}

bool PeFile::CheckDirectories(PeProblem *problem) const {
  // The header may have room for more directories than the structure's array, so the array's
  // length bounds the loop as well as the file's own count.
  for (unsigned i = 0; i < optional_.NumberOfRvaAndSizes && i < IMAGE_NUMBEROF_DIRECTORY_ENTRIES; ++i) {
    const IMAGE_DATA_DIRECTORY &d = optional_.DataDirectory[i];
    if (!d.VirtualAddress || i == IMAGE_DIRECTORY_ENTRY_SECURITY) continue;  // the latter: a file offset, checked above
    if (!InImage(d.VirtualAddress, d.Size))
      return Damaged(problem, "its data directory " + std::to_string(i) + " (" + Hex(d.VirtualAddress) + ", " +
                                  Number(d.Size) + " bytes) lies outside the image");
  }
  if (const IMAGE_DATA_DIRECTORY *certificates = Directory(IMAGE_DIRECTORY_ENTRY_SECURITY)) {
    uint64_t sectionsEnd = 0;
    for (const IMAGE_SECTION_HEADER &s : sections_)
      sectionsEnd = std::max<uint64_t>(sectionsEnd, uint64_t{s.PointerToRawData} + s.SizeOfRawData);
    if (certificates->VirtualAddress < sectionsEnd || certificates->Size < 8)
      return Damaged(problem, "its certificate table is damaged: it does not stand after the sections' data");
  }
  return true;
}

// Null stands for a directory the file does not have, be it past the count or with a zero address.
// The readers of exports, imports, relocations and TLS take that as nothing to check, not as
// damage. The pointer leads into optional_, so another Parse changes what it shows.
const IMAGE_DATA_DIRECTORY *PeFile::Directory(unsigned index) const {
  if (index >= optional_.NumberOfRvaAndSizes || index >= IMAGE_NUMBEROF_DIRECTORY_ENTRIES) return nullptr;
  const IMAGE_DATA_DIRECTORY &d = optional_.DataDirectory[index];
  return d.VirtualAddress ? &d : nullptr;
}

// The loader writes there as the image is set up (the TLS index).
bool PeFile::Writable(uint32_t rva, uint32_t size) const {
  // The larger of the two sizes is taken as the section's extent. The section that holds rva
  // decides, and all the bytes asked for must fit between rva and its end.
  for (const IMAGE_SECTION_HEADER &s : sections_)
    if (rva >= s.VirtualAddress && rva - s.VirtualAddress < std::max(s.Misc.VirtualSize, s.SizeOfRawData))
      return s.Characteristics & IMAGE_SCN_MEM_WRITE &&
             std::max(s.Misc.VirtualSize, s.SizeOfRawData) - (rva - s.VirtualAddress) >= size;
  return false;
}

// The remainder is compared because rva + size could wrap: 0xFFFFFFF0 + 0x20 is 0x10 in 32 bits
// and would seem to fit. Even a size of zero needs an rva inside the image.
bool PeFile::InImage(uint32_t rva, uint32_t size) const {
  return rva < optional_.SizeOfImage && optional_.SizeOfImage - rva >= size;
}

// Finds where the bytes of an RVA range stand in the file. With a section at RVA 0x1000 whose data
// is at offset 0x400, RVA 0x1010 gives 0x410. The range must lie wholly in the headers or in one
// section's data; otherwise the result is false and *offset is left alone.
bool PeFile::FileOffset(uint32_t rva, size_t size, size_t *offset) const {
  if (rva < optional_.SizeOfHeaders) {
    if (optional_.SizeOfHeaders - rva < size) return false;
    *offset = rva;
    return true;
  }
  for (const IMAGE_SECTION_HEADER &s : sections_) {
    if (rva < s.VirtualAddress) continue;
    uint32_t into = rva - s.VirtualAddress;
    // Only bytes present both in memory and in the file count. Past the raw data the image holds
    // zeros that the file does not store, and past the virtual size the file holds padding. Sizes
    // of 0x300 virtual and 0x400 raw leave 0x300 bytes.
    uint32_t span = s.Misc.VirtualSize ? std::min(s.Misc.VirtualSize, s.SizeOfRawData) : s.SizeOfRawData;
    if (into >= span) continue;
    if (span - into < size) return false;
    *offset = static_cast<size_t>(s.PointerToRawData) + into;
    return true;
  }
  return false;
}

// Looks up the offset anew for each character, since the string may run out of its section's data
// at any of them. The terminator counts towards limit: with a limit of 4, "abc" is read and "abcd"
// fails. After a failure, *text holds the characters read so far.
bool PeFile::ReadString(uint32_t rva, std::string *text, size_t limit) const {
  text->clear();
  size_t offset = 0;
  if (!FileOffset(rva, 1, &offset)) return false;
  for (size_t i = 0; i < limit; ++i) {
    char c = 0;
    if (i && !FileOffset(rva + static_cast<uint32_t>(i), 1, &offset)) return false;
    if (!ReadAt(offset, &c)) return false;
    if (!c) return true;
    *text += c;
  }
  return false;
}

bool PeFile::ReadExports(PeExports *exports, PeProblem *problem) const {
  *exports = {};
  const IMAGE_DATA_DIRECTORY *dir = Directory(IMAGE_DIRECTORY_ENTRY_EXPORT);
  // A DLL without exports is no error here; the caller gets an empty result.
  if (!dir) return true;
  IMAGE_EXPORT_DIRECTORY e;
  if (!ReadRva(dir->VirtualAddress, &e)) return Damaged(problem, "its export directory lies outside the file's data");
  // These bounds keep the table sizes computed below from overflowing and each ordinal within 16
  // bits. Base 1 with 65535 entries just fits; base 2 with as many does not.
  if (e.NumberOfFunctions > kMaxEntries || e.NumberOfNames > e.NumberOfFunctions ||
      uint64_t{e.Base} + e.NumberOfFunctions > 0x10000)
    return Damaged(problem, "its export directory is damaged: " + Number(e.NumberOfFunctions) +
                                " entries from ordinal " + Number(e.Base) + ", " + Number(e.NumberOfNames) + " names");
  if (!ReadString(e.Name, &exports->name))
    return Damaged(problem, "its export directory's name lies outside the file's data");
  size_t offset = 0;
  if (e.NumberOfFunctions && !FileOffset(e.AddressOfFunctions, e.NumberOfFunctions * 4u, &offset))
    return Damaged(problem, "its export address table lies outside the file's data");
  // The whole table was mapped by one FileOffset call, so its entries can be read at consecutive
  // file offsets.
  for (uint32_t i = 0; i < e.NumberOfFunctions; ++i) {
    DWORD rva = 0;
    ReadAt(offset + i * 4u, &rva);
    // A zero entry is an ordinal left free. With base 5 and a zero in the second of three entries,
    // filled receives 5 and 7.
    if (!rva) continue;
    if (!InImage(rva, 1))
      return Damaged(problem, "its export of ordinal " + Number(e.Base + i) + " points outside the image");
    exports->filled.push_back(e.Base + i);
  }
  // Both lookups serve as range checks; the loop below reads the names by RVA.
  if (e.NumberOfNames && (!FileOffset(e.AddressOfNames, e.NumberOfNames * 4u, &offset) ||
                          !FileOffset(e.AddressOfNameOrdinals, e.NumberOfNames * 2u, &offset)))
    return Damaged(problem, "its export name tables lie outside the file's data");
  for (uint32_t i = 0; i < e.NumberOfNames; ++i) {
    DWORD rva = 0;
    std::string name;
    if (!ReadRva(e.AddressOfNames + i * 4, &rva) || !ReadString(rva, &name))
      return Damaged(problem, "its export names lie outside the file's data");
    exports->names.push_back(std::move(name));
  }
  exports->base = e.Base;
  exports->entries = e.NumberOfFunctions;
  exports->named = e.NumberOfNames;
  return true;
}

// The names or ordinals of one import descriptor's lookup table.  Old-style
// delay records (addresses) hold virtual addresses instead of RVAs.
bool PeFile::ReadThunks(uint32_t rva, bool addresses, PeImport *import, PeProblem *problem) const {
  // The table ends with a zero entry. The bound stops the walk through one that has none, which is
  // then reported.
  for (uint32_t i = 0; i < kMaxEntries; ++i) {
    DWORD thunk = 0;
    if (!ReadRva(rva + i * 4, &thunk))
      return Damaged(problem, "its import table of " + import->dll + " runs outside the file's data");
    if (!thunk) return true;
    // The top bit marks an import by ordinal, which stands in the low 16 bits: 0x80000007 is
    // ordinal 7.
    if (thunk & IMAGE_ORDINAL_FLAG32) {
      import->ordinals.push_back(thunk & 0xFFFF);
      continue;
    }
    std::string name;
    // With an image base of 0x10000000, the address 0x10002040 becomes RVA 0x2040. A 16-bit hint
    // stands before the name, hence the 2 added below.
    uint32_t nameRva = addresses ? thunk - optional_.ImageBase : thunk;
    if (!ReadString(nameRva + 2, &name) || name.empty())
      return Damaged(problem, "its import table of " + import->dll + " names a function outside the file's data");
    import->names.push_back(name);
  }
  return Damaged(problem, "its import table of " + import->dll + " has no end");
}

// Lists the ordinary imports and then lets ReadDelayImports append the delayed ones. That happens
// at the closing descriptor or, when there is no import directory, straight away, so a DLL with
// delayed imports alone is covered too.
bool PeFile::ReadImports(std::vector<PeImport> *imports, PeProblem *problem) const {
  imports->clear();
  const IMAGE_DATA_DIRECTORY *dir = Directory(IMAGE_DIRECTORY_ENTRY_IMPORT);
  for (uint32_t i = 0; dir && i < kMaxDescriptors; ++i) {
    IMAGE_IMPORT_DESCRIPTOR d;
    if (!ReadRva(dir->VirtualAddress + i * sizeof d, &d))
      return Damaged(problem, "its import directory runs outside the file's data");
    if (!d.Name && !d.FirstThunk) return ReadDelayImports(imports, problem);
    PeImport import;
    if (!ReadString(d.Name, &import.dll) || import.dll.empty())
      return Damaged(problem, "its import directory names a DLL outside the file's data");
    // OriginalFirstThunk leads to the lookup table that binding leaves alone. Where it is zero,
    // the address table has to serve, which in the file still holds the same kind of entries.
    if (!ReadThunks(d.OriginalFirstThunk ? d.OriginalFirstThunk : d.FirstThunk, false, &import, problem)) return false;
    // The loader writes the addresses it binds there.
    uint32_t bound = static_cast<uint32_t>(4 * (import.ordinals.size() + import.names.size() + 1));
    // bound includes the closing zero entry, so three functions take 16 bytes. The table may lie
    // inside the IAT directory's range, even in a section not marked writable, or else it must lie
    // in a writable section.
    const IMAGE_DATA_DIRECTORY *iat = Directory(IMAGE_DIRECTORY_ENTRY_IAT);
    bool inIat = iat && d.FirstThunk >= iat->VirtualAddress && d.FirstThunk - iat->VirtualAddress <= iat->Size &&
                 iat->Size - (d.FirstThunk - iat->VirtualAddress) >= bound;
    if (!InImage(d.FirstThunk, bound) || !(inIat || Writable(d.FirstThunk, bound)))
      return Damaged(problem, "its import address table of " + import.dll + " lies outside the image's writable data");
    imports->push_back(std::move(import));
  }
  return dir ? Damaged(problem, "its import directory has no end") : ReadDelayImports(imports, problem);
}

bool PeFile::ReadDelayImports(std::vector<PeImport> *imports, PeProblem *problem) const {
  const IMAGE_DATA_DIRECTORY *dir = Directory(IMAGE_DIRECTORY_ENTRY_DELAY_IMPORT);
  for (uint32_t i = 0; dir && i < kMaxDescriptors; ++i) {
    IMAGE_DELAYLOAD_DESCRIPTOR d;
    if (!ReadRva(dir->VirtualAddress + i * sizeof d, &d))
      return Damaged(problem, "its delayed import directory runs outside the file's data");
    // A descriptor without a DLL name closes the list.
    if (!d.DllNameRVA) return true;
    // This one bit decides for the DLL's name, the name table and the entries within that table
    // alike.
    bool addresses = !d.Attributes.RvaBased;
    PeImport import;
    import.delayed = true;
    if (!ReadString(addresses ? d.DllNameRVA - optional_.ImageBase : d.DllNameRVA, &import.dll) || import.dll.empty())
      return Damaged(problem, "its delayed import directory names a DLL outside the file's data");
    uint32_t names = addresses ? d.ImportNameTableRVA - optional_.ImageBase : d.ImportNameTableRVA;
    if (!ReadThunks(names, addresses, &import, problem)) return false;
    imports->push_back(std::move(import));
  }
  return dir ? Damaged(problem, "its delayed import directory has no end") : true;
}

// Walks the relocation blocks, each a page address and a size followed by 16-bit fix-ups. A DLL
// without the directory passes.
bool PeFile::CheckRelocations(PeProblem *problem) const {
  const IMAGE_DATA_DIRECTORY *dir = Directory(IMAGE_DIRECTORY_ENTRY_BASERELOC);
  // Each block is at least as large as its header and no larger than what remains. So at moves
  // forward every time and never passes Size, which keeps the subtraction from wrapping. A rest
  // too short for a block header ends the loop.
  for (uint32_t at = 0; dir && dir->Size - at >= sizeof(IMAGE_BASE_RELOCATION);) {
    IMAGE_BASE_RELOCATION block;
    size_t offset = 0;
    if (!ReadRva(dir->VirtualAddress + at, &block) || block.SizeOfBlock < sizeof block || block.SizeOfBlock % 2 ||
        block.SizeOfBlock > dir->Size - at || !FileOffset(dir->VirtualAddress + at, block.SizeOfBlock, &offset))
      return Damaged(problem, "its base relocations are damaged (the block at " + Hex(dir->VirtualAddress + at) + ")");
    for (size_t entry = sizeof block; entry < block.SizeOfBlock; entry += 2) {
      WORD fixup = 0;
      ReadAt(offset + entry, &fixup);
      // The top 4 bits are the type, the low 12 the offset from the block's address. 0x3A10 in a
      // block for 0x5000 is a fix-up of type 3, HIGHLOW, at 0x5A10, and it changes 4 bytes there.
      unsigned type = fixup >> 12;
      if (type == IMAGE_REL_BASED_ABSOLUTE) continue;  // padding
      if (type != IMAGE_REL_BASED_HIGHLOW || !InImage(block.VirtualAddress + (fixup & 0xFFF), 4))
        return Damaged(problem, "its base relocations are damaged (a fix-up in the block at " +
                                    Hex(dir->VirtualAddress + at) + ")");
    }
    at += block.SizeOfBlock;
  }
  return true;
}

// The loader writes the TLS index and calls the TLS callbacks before the
// entry point; every address there is a virtual address into the image.
bool PeFile::CheckTls(PeProblem *problem) const {
  const IMAGE_DATA_DIRECTORY *dir = Directory(IMAGE_DIRECTORY_ENTRY_TLS);
  if (!dir) return true;
  IMAGE_TLS_DIRECTORY32 tls;
  if (!ReadRva(dir->VirtualAddress, &tls)) return Damaged(problem, "its TLS directory lies outside the file's data");
  // An address below the image base must be refused before the subtraction, which would wrap to a
  // large RVA.
  auto inImage = [&](uint32_t address, uint32_t size) {
    return address >= optional_.ImageBase && InImage(address - optional_.ImageBase, size);
  };
  // The start of the initial data may be zero when there is none. An end before the start is
  // refused first, so that the length passed to inImage cannot wrap.
  if (!inImage(tls.AddressOfIndex, 4) || !Writable(tls.AddressOfIndex - optional_.ImageBase, 4) ||
      (tls.StartAddressOfRawData && !inImage(tls.StartAddressOfRawData, 1)) ||
      tls.EndAddressOfRawData < tls.StartAddressOfRawData ||
      (tls.EndAddressOfRawData &&
       !inImage(tls.StartAddressOfRawData, tls.EndAddressOfRawData - tls.StartAddressOfRawData)))
    return Damaged(problem, "its TLS directory is damaged: it points outside the image");
  // The callbacks are an array of addresses closed by a zero; without an array there is nothing to
  // walk.
  for (uint32_t i = 0; tls.AddressOfCallBacks && i < kMaxEntries; ++i) {
    DWORD callback = 0;
    if (!inImage(tls.AddressOfCallBacks + i * 4, 4) ||
        !ReadRva(tls.AddressOfCallBacks + i * 4 - optional_.ImageBase, &callback))
      return Damaged(problem, "its TLS callbacks lie outside the file's data");
    if (!callback) return true;
    if (!inImage(callback, 1))
      return Damaged(problem, "its TLS directory is damaged: a callback points outside the image");
  }
  return tls.AddressOfCallBacks ? Damaged(problem, "its TLS callbacks have no end") : true;
}

// CheckLoaderHeaders has to come first: CheckSectionLayout divides by the section alignment, which
// that check proves to be non-zero. The two later checks measure against an image size that the
// layout has confirmed.
bool PeFile::CheckLoadable(PeProblem *problem) const {
  return CheckLoaderHeaders(problem) && CheckSectionLayout(problem) && CheckRelocations(problem) && CheckTls(problem);
}

namespace {

// One node of a version resource: length, value length, type, key, value,
// children, each part aligned to 4 bytes from the resource's start.
struct VersionNode {
  // Positions in a node are offsets from the start of the resource, and end is one past the node's
  // last byte. The value and the children never reach beyond it.
  size_t end = 0;
  size_t value = 0;
  size_t valueBytes = 0;
  size_t children = 0;
  std::wstring key;
};

// 41 becomes 44, and 44 stays.
size_t Align4(size_t at) { return (at + 3) & ~size_t{3}; }

// Reads the node at `at`, which must end by limit, its parent's end. False means either that no
// sibling is left or that the node is malformed; the loops over children use it as their
// condition, so a malformed child just ends its list.
bool ReadVersionNode(const unsigned char *block, size_t size, size_t at, size_t limit, VersionNode *node) {
  if (at > limit || limit - at < 6) return false;
  uint16_t length = block[at] | block[at + 1] << 8;
  uint16_t valueLength = block[at + 2] | block[at + 3] << 8;
  uint16_t type = block[at + 4] | block[at + 5] << 8;
  // The minimum length of 6 also guarantees that a loop over siblings moves forward.
  if (length < 6 || length > limit - at || limit > size) return false;
  node->end = at + length;
  node->key.clear();
  size_t p = at + 6;
  for (;; p += 2) {
    if (node->end - p < 2) return false;
    wchar_t c = static_cast<wchar_t>(block[p] | block[p + 1] << 8);
    if (!c) break;
    node->key.push_back(c);
  }
  // Aligning can step past a node that ends without padding, so each position is clamped to the
  // node's end.
  node->value = std::min(Align4(p + 2), node->end);
  // Type 1 is text, whose length is counted in 16-bit characters; otherwise the length is in
  // bytes. A length of 5 means 10 bytes of text or 5 of binary data.
  node->valueBytes = std::min<size_t>(type == 1 ? valueLength * 2u : valueLength, node->end - node->value);
  node->children = std::min(Align4(node->value + node->valueBytes), node->end);
  return true;
}

// Stops at the first zero or at the value's end, so the text need not be terminated.
std::wstring Text(const unsigned char *block, const VersionNode &node) {
  std::wstring text;
  for (size_t p = node.value; p + 2 <= node.value + node.valueBytes; p += 2) {
    wchar_t c = static_cast<wchar_t>(block[p] | block[p + 1] << 8);
    if (!c) break;
    text.push_back(c);
  }
  return text;
}

// The StringTable blocks of a StringFileInfo node.
void ReadStringTables(const unsigned char *block, size_t size, const VersionNode &info, VersionInfo *version) {
  VersionNode table, value;
  // The aligned end may lie past info.end; ReadVersionNode refuses such a position, which ends the
  // loop.
  for (size_t at = info.children; ReadVersionNode(block, size, at, info.end, &table); at = Align4(table.end)) {
    VersionStrings strings;
    strings.key = Utf8(table.key);
    for (size_t v = table.children; ReadVersionNode(block, size, v, table.end, &value); v = Align4(value.end))
      strings.values.emplace_back(Utf8(value.key), Utf8(Text(block, value)));
    version->blocks.push_back(std::move(strings));
  }
}

}  // namespace

// The first RT_VERSION resource, found through the resource tree (type, name,
// language), every step checked against the resource section.
bool PeFile::FindVersionResource(size_t *offset, size_t *size, PeProblem *problem) const {
  const IMAGE_DATA_DIRECTORY *dir = Directory(IMAGE_DIRECTORY_ENTRY_RESOURCE);
  // Without a version resource the result is false and *problem stays untouched, whereas damage
  // fills it in. ReadVersion passes both on, so a caller who must tell them apart needs to hand in
  // an empty PeProblem.
  if (!dir) return false;
  uint32_t root = dir->VirtualAddress;
  uint32_t node = 0;
  // Level 0 picks the type; on the two levels below, the first entry is taken whatever its name or
  // language. node is an offset from the root of the resource tree, not from the current
  // directory.
  for (int level = 0; level < 3; ++level) {
    IMAGE_RESOURCE_DIRECTORY directory;
    if (!ReadRva(root + node, &directory))
      return Damaged(problem, "its resource directory lies outside the file's data");
    uint32_t count = directory.NumberOfNamedEntries + directory.NumberOfIdEntries;
    bool found = false;
    for (uint32_t i = 0; i < count && !found; ++i) {
      IMAGE_RESOURCE_DIRECTORY_ENTRY entry;
      if (!ReadRva(root + node + sizeof directory + i * sizeof entry, &entry))
        return Damaged(problem, "its resource directory lies outside the file's data");
      if (level == 0 && (entry.Name & 0x80000000u || (entry.Name & 0xFFFF) != 16)) continue;  // 16: RT_VERSION
      // The top bit marks an offset that leads to another directory: 0x80000030 is the directory
      // 0x30 bytes after the root. It must be set on the first two levels and clear on the last,
      // which keeps the depth fixed and rules out endless cycles.
      bool subdirectory = entry.OffsetToData & 0x80000000u;
      if (subdirectory != (level < 2)) return Damaged(problem, "its resource directory is damaged");
      node = entry.OffsetToData & 0x7FFFFFFFu;
      found = true;
    }
    if (!found) return false;
  }
  IMAGE_RESOURCE_DATA_ENTRY data;
  // OffsetToData in the data entry is an RVA, unlike the offsets inside the tree, so the root is
  // not added.
  if (!ReadRva(root + node, &data) || !FileOffset(data.OffsetToData, data.Size, offset))
    return Damaged(problem, "its version resource lies outside the file's data");
  *size = data.Size;
  return true;
}

bool PeFile::ReadVersion(VersionInfo *version, PeProblem *problem) const {
  *version = {};
  size_t offset = 0, size = 0;
  if (!FindVersionResource(&offset, &size, problem)) return false;
  const unsigned char *block = bytes_.data() + offset;
  VersionNode root, child;
  if (!ReadVersionNode(block, size, 0, size, &root) || root.key != L"VS_VERSION_INFO")
    return Damaged(problem, "its version resource is damaged");
  VS_FIXEDFILEINFO fixed;
  // The size is tested before the copy, since the value may be shorter than the structure.
  if (root.valueBytes < sizeof fixed) return Damaged(problem, "its version resource has no fixed version");
  memcpy(&fixed, block + root.value, sizeof fixed);
  if (fixed.dwSignature != 0xFEEF04BD) return Damaged(problem, "its version resource is damaged");
  // Each 32-bit half carries two parts of the version: 0x00010002 and 0x00030004 read as 1.2.3.4.
  version->fileVersion[0] = HIWORD(fixed.dwFileVersionMS);
  version->fileVersion[1] = LOWORD(fixed.dwFileVersionMS);
  version->fileVersion[2] = HIWORD(fixed.dwFileVersionLS);
  version->fileVersion[3] = LOWORD(fixed.dwFileVersionLS);
  // Children with other keys are passed over. A resource without StringFileInfo still succeeds,
  // with its fixed version and no string blocks.
  for (size_t at = root.children; ReadVersionNode(block, size, at, root.end, &child); at = Align4(child.end))
    if (child.key == L"StringFileInfo") ReadStringTables(block, size, child, version);
  return true;
}

// Takes the path as UTF-8 and opens it by its wide form, so names outside the ANSI code page work.
// A file that cannot be opened leaves *bytes empty; after a later failure it holds what was read
// until then.
bool ReadWholeFile(const std::string &path, std::vector<unsigned char> *bytes) {
  bytes->clear();
  FILE *file = _wfopen(Widen(path).c_str(), L"rb");
  if (!file) return false;
  unsigned char chunk[65536];
  size_t got = 0;
  bool fits = true;
  // The limit is tested after each chunk, so at most 64 KB beyond it are held before reading
  // stops.
  while (fits && (got = fread(chunk, 1, sizeof chunk, file)) > 0) {
    bytes->insert(bytes->end(), chunk, chunk + got);
    fits = bytes->size() <= kMaxFileBytes;
  }
  // fread returns 0 both at the end of the file and on an error; ferror tells them apart.
  bool read = !ferror(file) && fits;
  (void)fclose(file);  // opened for reading: nothing is lost
  return read;
}

}  // namespace checker
