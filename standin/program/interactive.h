// Interactive mode: the host's sales-documents screen on the terminal, with
// every host dialog and message as a prompt a person answers.
#pragma once

#include "options.h"

namespace tarvokhost {

// Exit status 0, or 1 when it cannot run (no terminal, no data, no plug-in).
int RunInteractive(const Options &options);

}  // namespace tarvokhost
