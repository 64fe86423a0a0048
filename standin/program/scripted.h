// Scripted mode: a scenario file run without a terminal, printed as a
// readable UTF-8 transcript of every dialog and message, with the document
// list before and after.
#pragma once

#include "options.h"

namespace tarvokhost {

// Exit status: 0 the scenario ran as written; 1 it could not run or stopped
// at a line whose answer did not fit; 2 a bad option or scenario line; 3 it
// needs a display and there is none.
int RunScenario(const Options &options);

}  // namespace tarvokhost
