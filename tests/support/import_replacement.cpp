/*
 * Swaps the first matching import entry and restores it on destruction, so nested replacements of
 * one entry must end in reverse order.
 */
#include "import_replacement.h"

#include <cstring>

#include "standin_imports.h"

ImportReplacement::ImportReplacement(HMODULE module, const char *dll, const char *function,
                                     const void *replacement) {
  for (const standin::NamedImport &import : standin::NamedImports(module)) {
    if (lstrcmpiA(import.dll, dll) != 0 || strcmp(import.function, function) != 0) continue;
    // Stays null without a match, which tells the destructor to write nothing.
    entry_ = import.entry;
    previous_ = *entry_;
    standin::WriteImportEntry(import.entry, replacement);
    return;
  }
}

ImportReplacement::~ImportReplacement() {
  if (entry_) standin::WriteImportEntry(entry_, previous_);
}
