// The import table of a module that the loader has mapped: the imports by
// name and their entries in the import address table, for the stand-in's
// watch on the plug-in's Windows imports and for tests that put a routine of
// their own in place of one.
#pragma once

#include <windows.h>

#include <vector>

namespace standin {

struct NamedImport {
  const char *dll;
  const char *function;
  void **entry;  // in the import address table
};

// Every import by name, in table order; imports by ordinal and descriptors
// without a name table are passed over.  Every offset is checked against the
// image that the module's headers describe: a table that leaves it ends the
// walk there.  Empty when the headers themselves do not fit.
std::vector<NamedImport> NamedImports(HMODULE module);

// Writes an import address table entry, which the loader may have left
// read-only; false when the page could not be made writable.
bool WriteImportEntry(void **entry, const void *value);

}  // namespace standin
