#include "display.h"

#include <windows.h>

#include <cstdlib>

namespace tarvokhost {

// A top-level window is what the box needs; Wine refuses to make one when
// its display driver found no X server, and also when an earlier Wine
// process of this wineserver fixed the desktop to no display.
bool DisplayAvailable(std::string *why) {
  const char *display = getenv("DISPLAY");
  if (!display || !display[0]) {
    *why = "DISPLAY is not set";
    return false;
  }
  HWND probe = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  if (!probe) {
    *why = std::string("no window can come up on DISPLAY=") + display +
           " (no X server there, or the wineserver was started without one)";
    return false;
  }
  DestroyWindow(probe);
  return true;
}

}  // namespace tarvokhost
