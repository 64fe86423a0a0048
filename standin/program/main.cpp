// tarvokhost: the stand-in host program.  It plays the host accounting
// program for the plug-in: TARVOK.DLL (the stand-in host module) with its
// sales-documents screen on a data folder, and the plug-in loaded into it.
//   interactive: a text screen with the document list and the host's dialogs
//   --scenario FILE: the same driven by a file, printed as a transcript
//   --check FILE: a plug-in file checked against what the host requires
#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "interactive.h"
#include "options.h"
#include "plugin_check.h"
#include "scripted.h"

int main(int argc, char **argv) {
  // The C runtime's text mode would turn "\n" into "\r\n" in transcripts.
  _setmode(_fileno(stdout), _O_BINARY);
  tarvokhost::Options options;
  std::string error;
  if (!tarvokhost::ParseOptions(argc, argv, &options, &error)) {
    fprintf(stderr, "tarvokhost: %s\n\n%s", error.c_str(), tarvokhost::kUsage);
    return 2;
  }
  switch (options.mode) {
    case tarvokhost::Mode::kHelp:
      fputs(tarvokhost::kUsage, stdout);
      return 0;
    case tarvokhost::Mode::kCheck:
      return tarvokhost::CheckPluginFile(options.checkFile);
    case tarvokhost::Mode::kScenario:
      return tarvokhost::RunScenario(options);
    case tarvokhost::Mode::kInteractive:
      return tarvokhost::RunInteractive(options);
  }
  return 2;
}
