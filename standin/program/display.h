// Whether a real window can come up: the missing-function dialog is a real
// Windows message box, and without a display Wine fails it at once (the
// plug-in takes that as Abort).
#pragma once

#include <string>

namespace tarvokhost {

// False with *why set ("DISPLAY is not set", ...).
bool DisplayAvailable(std::string *why);

}  // namespace tarvokhost
