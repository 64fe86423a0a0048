// A built PE file read from disk: its sections (through the checker's PE
// reader) and, where the link kept it, its COFF symbol table, for the
// benchmark's byte counts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct PeSection {
  std::string name;
  uint32_t rva = 0;
  uint32_t fileOffset = 0;
  uint32_t virtualSize = 0;  // bytes the section occupies in the image, unpadded
  uint32_t rawSize = 0;      // bytes in the file, padded to the file alignment
};

struct PeSymbol {
  std::string name;
  int16_t section = 0;  // 1-based; 0 and below: not in a section
  uint32_t value = 0;
};

// A routine's extent as its call-frame information gives it.
struct PeRoutine {
  uint32_t rva = 0;
  uint32_t bytes = 0;
};

struct PeImage {
  bool ok = false;
  uint64_t fileSize = 0;
  std::vector<PeSection> sections;
  std::vector<PeSymbol> symbols;
  std::vector<PeRoutine> routines;  // from .eh_frame

  uint32_t ImageBytes() const;  // the sum of the sections' virtual sizes
  uint32_t SectionBytes(const std::string &name) const;
  // Bytes from the symbol whose name contains `part` to the next symbol of
  // its section, or -1 when there is no such symbol; *name gets its full name.
  long SymbolBytes(const std::string &part, std::string *name = nullptr) const;
  // The bytes of the routine whose symbol contains `part`, without the
  // alignment padding behind it, from its call-frame information; -1 when
  // there is no such symbol (inlined everywhere) or no such information.
  long RoutineBytes(const std::string &part) const;
};

PeImage ReadPeImage(const std::string &path);
