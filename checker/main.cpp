// merokast-check: the integrator's check of a plug-in file and of a
// customer's program, without loading either.  Stand-alone: statically
// linked, it needs nothing beside it but Windows.
//   merokast-check.exe PLUGIN.dll
//   merokast-check.exe --program PATH      (TARVOK.DLL or its folder)
//   merokast-check.exe --help
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "checker/output.h"
#include "checker/plugin_check.h"
#include "checker/program_check.h"

namespace {

constexpr char kUsage[] =
    "usage: merokast-check.exe PLUGIN.dll           checks a plug-in file before it is installed\n"
    "       merokast-check.exe --program PATH       checks a customer's program: its TARVOK.DLL,\n"
    "                                               or the folder that holds it\n"
    "       merokast-check.exe PLUGIN.dll --program PATH   both\n"
    "       merokast-check.exe --help\n"
    "Neither file is loaded: both are read as bytes.\n"
    "Exit status: 0 the file fits and the program has everything the plug-in needs;\n"
    "             1 the plug-in file does not fit, or the program lacks something it needs;\n"
    "             2 a file cannot be read or is damaged;\n"
    "             3 a wrong command line.\n";

// The arguments as the user typed them, whatever the ANSI code page.
std::vector<std::string> Arguments() {
  int count = 0;
  wchar_t **wide = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> arguments;
  for (int i = 1; wide && i < count; ++i) arguments.push_back(checker::Utf8(wide[i]));
  LocalFree(wide);
  return arguments;
}

int WrongCommandLine(const std::string &why) {
  checker::Print("merokast-check: " + why + "\n");
  checker::Print(kUsage);
  return checker::kWrongCommandLine;
}

}  // namespace

int main() {
  _setmode(_fileno(stdout), _O_BINARY);
  std::vector<std::string> arguments = Arguments();
  std::string plugin, program;
  bool hasPlugin = false, hasProgram = false;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string &a = arguments[i];
    if (a == "--help" || a == "-h" || a == "/?") {
      checker::Print(kUsage);
      return 0;
    }
    if (a == "--program" || a.rfind("--program=", 0) == 0) {
      if (hasProgram) return WrongCommandLine("--program is given twice");
      if (a == "--program" && i + 1 == arguments.size()) return WrongCommandLine("--program needs a path");
      program = a == "--program" ? arguments[++i] : a.substr(10);
      hasProgram = true;
    } else if (a.size() > 1 && a[0] == '-') {
      return WrongCommandLine("unknown option " + a);
    } else {
      if (hasPlugin) return WrongCommandLine("one plug-in file at a time: " + plugin + " and " + a);
      plugin = a;
      hasPlugin = true;
    }
  }
  if (!hasPlugin && !hasProgram) return WrongCommandLine("nothing to check");
  if ((hasPlugin && plugin.empty()) || (hasProgram && program.empty())) return WrongCommandLine("an empty path");
  int status = hasPlugin ? checker::CheckPluginFile(plugin) : checker::kFits;
  if (hasPlugin && hasProgram) checker::Print("\n");
  if (hasProgram) status = std::max(status, checker::CheckProgram(program));
  (void)fflush(stdout);  // the verdict is in the exit status as well
  return status;
}
