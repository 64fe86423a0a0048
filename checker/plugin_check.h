// The check of a plug-in file before it is installed, read from the file and
// never loaded: a whole, undamaged 32-bit DLL whose export directory and
// imports are what every host requires.  merokast-check runs it, and so does
// the stand-in host program's --check.
#pragma once

#include <string>
#include <vector>

namespace checker {

// The exit codes of the checker, for both of its checks.
enum ExitCode { kFits = 0, kDoesNotFit = 1, kDamaged = 2, kWrongCommandLine = 3 };

// Prints each check, the file's version and a plain verdict; the path is
// UTF-8 and shown as given.  Returns kFits, kDoesNotFit, or kDamaged for a
// file that cannot be read or is damaged.
int CheckPluginFile(const std::string &path);
// The same for a file's bytes already read; path is only shown.
int CheckPluginBytes(const std::string &path, std::vector<unsigned char> bytes);

}  // namespace checker
