// What the checker's tests share: built files as bytes, the checker's verdict
// on bytes with its output, the checksum put right after a change, and
// whether a file really loads.
#pragma once

#include <string>
#include <vector>

#include "standin_temp_folder.h"

using Bytes = std::vector<unsigned char>;

// A file built beside the test program ("Merokast.dll", "checker/Checker64.dll").
Bytes BuiltFile(const char *name);
bool WriteBytes(const std::string &path, const Bytes &bytes);

struct Verdict {
  int status;
  std::string output;
};
Verdict CheckPlugin(const Bytes &bytes);
Verdict CheckProgramAt(const std::string &path);

// Stores the checksum that the file's bytes give, as the linker would.
void SetChecksum(Bytes *bytes);

// True when the file loads with LoadLibrary, in a process of its own.
bool LoadsInProbe(const std::string &path);

// A new empty folder for one test, removed with its files at the end.
class ScratchFolder {
 public:
  std::string Path(const std::string &name) const { return folder_.path() + "\\" + name; }

 private:
  standin::TempFolder folder_{"checker-"};
};
