// Puts a routine of the test's in place of one of a module's imports, in its
// import address table, and puts the previous one back when it goes: how a
// test makes a Windows function of the plug-in's fail (a message box that
// cannot be shown) without touching the plug-in.
#pragma once

#include <windows.h>

class ImportReplacement {
 public:
  // dll and function by name, as the module imports them (dll case-blind).
  ImportReplacement(HMODULE module, const char *dll, const char *function, const void *replacement);
  ~ImportReplacement();
  ImportReplacement(const ImportReplacement &) = delete;
  ImportReplacement &operator=(const ImportReplacement &) = delete;

  // False when the module does not import that function.
  bool replaced() const { return entry_ != nullptr; }
  // What the entry held before: the function itself, or an earlier replacement.
  const void *previous() const { return previous_; }

 private:
  void **entry_ = nullptr;
  const void *previous_ = nullptr;
};
