#include "plugin_check.h"

#include <windows.h>

#include "checker/output.h"
#include "checker/plugin_check.h"

namespace tarvokhost {

// The host program's arguments come in the ANSI code page; the checker
// takes UTF-8.
int CheckPluginFile(const std::string &path) {
  return checker::CheckPluginFile(checker::Utf8(checker::Widen(path, CP_ACP)));
}

}  // namespace tarvokhost
