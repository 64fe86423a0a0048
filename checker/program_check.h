// The check of a customer's program before the plug-in is installed: its
// TARVOK.DLL, read from the file and never loaded, must export what the
// plug-in binds when it loads and every host function it calls.
#pragma once

#include <string>

namespace checker {

// path names TARVOK.DLL or the folder that holds it (UTF-8, shown as given).
// Prints one line per ordinal the plug-in needs, what the user sees for each
// missing one, and a verdict.  Returns kFits, kDoesNotFit when anything is
// missing, or kDamaged for a file that cannot be read or is damaged.
int CheckProgram(const std::string &path);

}  // namespace checker
