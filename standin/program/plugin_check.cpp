#include "plugin_check.h"

#include <windows.h>

#include "checker/plugin_check.h"

namespace tarvokhost {

// The host program's arguments come in the ANSI code page; the checker
// takes UTF-8.
int CheckPluginFile(const std::string &path) {
  int n = MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, nullptr, 0);
  std::wstring wide(n > 0 ? n : 1, L'\0');
  if (n > 0) MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, &wide[0], n);
  int m = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string utf8(m > 0 ? m : 1, '\0');
  if (m > 0) WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, &utf8[0], m, nullptr, nullptr);
  utf8.resize(utf8.size() - 1);
  return checker::CheckPluginFile(utf8);
}

}  // namespace tarvokhost
