/*
 * Turns a PE file on disk into plain tables of sections, symbols and routine extents, and answers
 * size queries from those tables. ReadPeImage lets the checker's parser validate the bytes, then
 * copies the sections, reads the routines from .eh_frame, which needs the section names resolved,
 * and takes the symbols last. The queries work on the filled tables alone. A symbol's section
 * number indexes the section table, so that table must keep the file's order. A routine can be
 * measured in two ways: by the distance to the next symbol, or by the range in its call-frame
 * record.
 */
#include "pe_image.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "checker/pe_file.h"

namespace {

template <typename T>
bool At(const std::vector<uint8_t> &bytes, size_t offset, T *value) {
  // Comparing the remainder, not offset + sizeof(T), keeps a huge offset from wrapping around and
  // passing.
  if (offset > bytes.size() || bytes.size() - offset < sizeof(T)) return false;
  memcpy(value, bytes.data() + offset, sizeof(T));
  return true;
}

// A name from the string table that follows the symbols, or empty.
std::string StringAt(const std::vector<uint8_t> &bytes, size_t table, uint32_t offset) {
  std::string text;
  for (size_t i = table + offset; i < bytes.size() && bytes[i]; ++i) text += static_cast<char>(bytes[i]);
  return text;
}

// A name of exactly eight characters fills the field without a terminating zero, so the length has
// to be bounded.
std::string ShortName(const char (&raw)[8]) { return std::string(raw, strnlen(raw, sizeof raw)); }

}  // namespace

uint32_t PeImage::ImageBytes() const {
  uint32_t total = 0;
  for (const PeSection &s : sections) total += s.virtualSize;
  return total;
}

uint32_t PeImage::SectionBytes(const std::string &name) const {
  uint32_t total = 0;
  for (const PeSection &s : sections)
    if (s.name == name) total += s.virtualSize;
  return total;
}

namespace {

const PeSymbol *FindSymbol(const std::vector<PeSymbol> &symbols, const std::string &part) {
  // The first match in table order wins when several names contain the part.
  for (const PeSymbol &s : symbols)
    if (s.section > 0 && s.name.find(part) != std::string::npos) return &s;
  return nullptr;
}

// Decodes an unsigned LEB128 number: seven bits a byte, lowest group first, the top bit set while
// more follow. E5 8E 26 gives 0x65 + (0x0E << 7) + (0x26 << 14) = 624485. *at moves past the bytes
// read, at most five.
uint32_t ReadUleb(const std::vector<uint8_t> &bytes, size_t *at) {
  uint32_t value = 0;
  for (int shift = 0; *at < bytes.size() && shift < 32; shift += 7) {
    uint8_t b = bytes[(*at)++];
    value |= uint32_t{b & 0x7Fu} << shift;
    if (!(b & 0x80)) break;
  }
  return value;
}

// The FDEs of .eh_frame as GCC writes them for i686: CIEs with the
// augmentation "zR" and FDE pointers pc-relative or absolute, 4 bytes.
std::vector<PeRoutine> ReadRoutines(const std::vector<uint8_t> &bytes, const PeSection &frames, uint32_t imageBase) {
  std::vector<PeRoutine> routines;
  uint8_t encoding = 0;
  size_t at = frames.fileOffset;
  const size_t end = frames.fileOffset + std::min(frames.virtualSize, frames.rawSize);
  while (at + 8 <= end && at + 8 <= bytes.size()) {
    uint32_t length, id;
    memcpy(&length, &bytes[at], 4);
    // Zero is the section's terminator; 0xFFFFFFFF announces the 64-bit record form, which is not
    // read here.
    if (length == 0 || length == 0xFFFFFFFFu) break;
    memcpy(&id, &bytes[at + 4], 4);
    // The length does not count its own 4 bytes: 0x14 at offset 0 puts the next record at 0x18.
    size_t next = at + 4 + length;
    if (id == 0) {  // a CIE: version, augmentation, factors, return column, 'z' data
      size_t p = at + 9;
      std::string augmentation;
      while (p < next && bytes[p]) augmentation += static_cast<char>(bytes[p++]);
      ++p;
      ReadUleb(bytes, &p);
      ReadUleb(bytes, &p);
      ++p;
      // FDEs are decoded with the encoding of the latest CIE before them, so each CIE resets it.
      encoding = 0;
      if (augmentation == "zR") {
        ReadUleb(bytes, &p);
        encoding = bytes[p];
      }
    } else if (at + 16 <= bytes.size() && (encoding & 0x0F) <= 0x0B) {
      int32_t begin;
      uint32_t range;
      memcpy(&begin, &bytes[at + 8], 4);
      memcpy(&range, &bytes[at + 12], 4);
      // A pc-relative start counts from the field itself. With the section at RVA 0x5000 and a
      // record 0x20 into it, the field is at 0x5028, and a stored -0x4028 means 0x1000. An
      // absolute start is a virtual address and loses the image base instead.
      uint32_t fieldRva = frames.rva + static_cast<uint32_t>(at + 8 - frames.fileOffset);
      uint32_t rva = (encoding & 0x70) == 0x10 ? fieldRva + static_cast<uint32_t>(begin)
                                                : static_cast<uint32_t>(begin) - imageBase;
      routines.push_back({rva, range});
    }
    at = next;
  }
  return routines;
}

}  // namespace

long PeImage::RoutineBytes(const std::string &part) const {
  const PeSymbol *found = FindSymbol(symbols, part);
  if (!found) return -1;
  uint32_t rva = sections[static_cast<size_t>(found->section - 1)].rva + found->value;
  for (const PeRoutine &r : routines)
    if (r.rva == rva) return static_cast<long>(r.bytes);
  return -1;
}

long PeImage::SymbolBytes(const std::string &part, std::string *name) const {
  const PeSymbol *found = FindSymbol(symbols, part);
  if (!found) return -1;
  if (name) *name = found->name;
  // UINT32_MAX means no later symbol was found; the section's end then closes the range. Symbols
  // at the same value are passed over, so an alias does not make the size zero.
  uint32_t next = UINT32_MAX;
  for (const PeSymbol &s : symbols)
    if (s.section == found->section && s.value > found->value && s.value < next) next = s.value;
  if (next == UINT32_MAX) {
    const PeSection &section = sections[static_cast<size_t>(found->section - 1)];
    next = section.virtualSize;
  }
  return static_cast<long>(next - found->value);
}

PeImage ReadPeImage(const std::string &path) {
  PeImage image;
  std::vector<uint8_t> read;
  checker::ReadWholeFile(path, &read);
  image.fileSize = read.size();
  checker::PeFile pe;
  checker::PeProblem problem;
  if (!pe.Parse(std::move(read), &problem)) return image;
  const std::vector<uint8_t> &bytes = pe.bytes();
  const IMAGE_FILE_HEADER &header = pe.fileHeader();
  size_t symbolTable = header.PointerToSymbolTable;
  size_t stringTable = symbolTable + size_t{header.NumberOfSymbols} * IMAGE_SIZEOF_SYMBOL;
  for (const IMAGE_SECTION_HEADER &raw : pe.sections()) {
    PeSection section;
    char name[8];
    memcpy(name, raw.Name, sizeof name);
    section.name = ShortName(name);
    // Long names stand in the string table as "/offset".
    if (section.name.size() > 1 && section.name[0] == '/' && symbolTable)
      section.name = StringAt(bytes, stringTable, static_cast<uint32_t>(atoi(section.name.c_str() + 1)));
    section.rva = raw.VirtualAddress;
    section.fileOffset = raw.PointerToRawData;
    section.virtualSize = raw.Misc.VirtualSize;
    section.rawSize = raw.SizeOfRawData;
    image.sections.push_back(section);
  }
  for (const PeSection &section : image.sections)
    if (section.name == ".eh_frame") image.routines = ReadRoutines(bytes, section, pe.optionalHeader().ImageBase);
  for (uint32_t i = 0; symbolTable && i < header.NumberOfSymbols; ++i) {
    IMAGE_SYMBOL raw;
    if (!At(bytes, symbolTable + size_t{i} * IMAGE_SIZEOF_SYMBOL, &raw)) break;
    PeSymbol symbol;
    // Four zero bytes at the front mean that the next four are an offset into the string table.
    if (raw.N.Name.Short == 0) {
      symbol.name = StringAt(bytes, stringTable, raw.N.Name.Long);
    } else {
      char name[8];
      memcpy(name, raw.N.ShortName, sizeof name);
      symbol.name = ShortName(name);
    }
    symbol.section = raw.SectionNumber;
    symbol.value = raw.Value;
    // Auxiliary records fill slots of the same table. With two of them after symbol 5, i becomes 7
    // and the loop goes on at 8. This must precede the continue below, or they would be read as
    // symbols.
    i += raw.NumberOfAuxSymbols;
    // Section symbols and compiler labels name no routine.
    if (symbol.name.empty() || symbol.name[0] == '.') continue;
    image.symbols.push_back(symbol);
  }
  image.ok = true;
  return image;
}
