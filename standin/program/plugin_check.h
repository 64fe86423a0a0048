// Checks a plug-in file before it is installed, without loading it: the same
// check as merokast-check.exe (checker/plugin_check.h), for --check.
#pragma once

#include <string>

namespace tarvokhost {

// Prints each check, the file's version and a plain verdict.  Returns 0 when
// the file fits the host, 1 when it does not, 2 when it cannot be read or is
// damaged.
int CheckPluginFile(const std::string &path);

}  // namespace tarvokhost
