// Checks a plug-in file before it is installed, without loading it: its PE
// headers are read from the file and its export directory and imports are
// compared with what the host requires.
#pragma once

#include <string>

namespace tarvokhost {

// Prints each check and a plain verdict.  Returns 0 when the file fits the
// host, 1 when it does not (or is no 32-bit Windows DLL), 2 when it cannot
// be read.
int CheckPluginFile(const std::string &path);

}  // namespace tarvokhost
