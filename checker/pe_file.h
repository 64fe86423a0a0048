// A PE file read as bytes, never loaded.  Every offset, RVA and size taken
// from the file is checked against the file and the image before it is
// followed, so a damaged or hostile file gives a reason, never a fault.
// The plug-in check, the customer's-program check and the PE test all read
// files through this one reader.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace checker {

// Why a file could not be read as the PE file it should be.  A damaged file
// (cut off, or with headers or tables pointing outside it) is told apart
// from a whole file of the wrong kind (a text, a program, a 64-bit DLL).
struct PeProblem {
  bool damaged = false;
  std::string text;
};

struct PeImport {
  std::string dll;
  bool delayed = false;
  std::vector<uint32_t> ordinals;
  std::vector<std::string> names;
};

struct PeExports {
  std::string name;
  uint32_t base = 0;
  uint32_t entries = 0;
  uint32_t named = 0;
  std::vector<uint32_t> filled;  // ordinals with an entry point, ascending
  std::vector<std::string> names;
};

// One StringFileInfo block of a version resource, as Explorer shows it.
struct VersionStrings {
  std::string key;                                          // language and code page, e.g. "041504E2"
  std::vector<std::pair<std::string, std::string>> values;  // UTF-8
};

struct VersionInfo {
  uint16_t fileVersion[4] = {};  // from the fixed part
  std::vector<VersionStrings> blocks;
};

// Windows' CheckSumMappedFile sum of the file's bytes, the checksum field
// itself counted as zero.
uint32_t PeChecksum(const std::vector<unsigned char> &bytes, size_t checksumOffset);

class PeFile {
 public:
  // Reads the headers and the section table and checks that the sections'
  // data lies inside the file and the data directories inside the image;
  // false with the reason.
  bool Parse(std::vector<unsigned char> bytes, PeProblem *problem);

  const std::vector<unsigned char> &bytes() const { return bytes_; }
  const IMAGE_FILE_HEADER &fileHeader() const { return file_; }
  const IMAGE_OPTIONAL_HEADER32 &optionalHeader() const { return optional_; }
  const std::vector<IMAGE_SECTION_HEADER> &sections() const { return sections_; }
  // Where the checksum field lies in the file.
  size_t checksumOffset() const { return checksumOffset_; }

  // The data directory at index, or nullptr when the file has none there.
  const IMAGE_DATA_DIRECTORY *Directory(unsigned index) const;

  // Each reader returns false with the reason (the table is damaged) when
  // the table leaves the file or the image; a missing table is no error.
  bool ReadExports(PeExports *exports, PeProblem *problem) const;
  bool ReadImports(std::vector<PeImport> *imports, PeProblem *problem) const;
  // False without a reason when the file carries no version resource.
  bool ReadVersion(VersionInfo *version, PeProblem *problem) const;
  // What Windows' loader acts on before any code of the file runs: header
  // fields, the section layout, the base relocations and the TLS directory;
  // as strict as linkers write them.  Not needed for reading the tables
  // safely, so a module that is known to load (TARVOK.DLL) is not held to it.
  bool CheckLoadable(PeProblem *problem) const;

  template <class T>
  bool ReadRva(uint32_t rva, T *value) const {
    size_t offset = 0;
    return FileOffset(rva, sizeof *value, &offset) && ReadAt(offset, value);
  }
  // A zero-terminated string at rva, at most limit bytes; false when it
  // runs out of its section first.
  bool ReadString(uint32_t rva, std::string *text, size_t limit = 512) const;
  // The file offset of size bytes at rva, all within one section's data.
  bool FileOffset(uint32_t rva, size_t size, size_t *offset) const;

 private:
  template <class T>
  bool ReadAt(size_t offset, T *value) const {
    if (offset > bytes_.size() || bytes_.size() - offset < sizeof *value) return false;
    memcpy(value, bytes_.data() + offset, sizeof *value);
    return true;
  }
  bool ReadFileHeader(size_t *optional, PeProblem *problem);
  bool ReadOptionalHeader(size_t optional, PeProblem *problem);
  bool ReadSectionTable(size_t optional, PeProblem *problem);
  bool CutOff(PeProblem *problem, const std::string &where) const;
  bool CheckFileData(PeProblem *problem) const;
  bool CheckLoaderHeaders(PeProblem *problem) const;
  bool CheckSectionLayout(PeProblem *problem) const;
  bool CheckDirectories(PeProblem *problem) const;
  bool InImage(uint32_t rva, uint32_t size) const;
  bool Writable(uint32_t rva, uint32_t size) const;
  bool ReadThunks(uint32_t rva, bool addresses, PeImport *import, PeProblem *problem) const;
  bool ReadDelayImports(std::vector<PeImport> *imports, PeProblem *problem) const;
  bool CheckRelocations(PeProblem *problem) const;
  bool CheckTls(PeProblem *problem) const;
  bool FindVersionResource(size_t *offset, size_t *size, PeProblem *problem) const;

  std::vector<unsigned char> bytes_;
  IMAGE_FILE_HEADER file_{};
  IMAGE_OPTIONAL_HEADER32 optional_{};
  size_t checksumOffset_ = 0;
  size_t sectionTableEnd_ = 0;
  std::vector<IMAGE_SECTION_HEADER> sections_;
};

// Reads a whole file named by a UTF-8 path; false when it cannot be opened
// or read, or is larger than any file this reader takes.
bool ReadWholeFile(const std::string &path, std::vector<unsigned char> *bytes);

}  // namespace checker
