// What a person sees of each host dialog and message: a heading, the text
// laid out as the host lays it out, and the buttons.  The transcript prints
// it; the interactive screen draws it and adds the controls.
#pragma once

#include <string>
#include <vector>

#include "document_list.h"
#include "host_events.h"
#include "host_text.h"
#include "tarvok_control.h"

namespace tarvokhost {

struct DialogView {
  std::wstring heading;  // "message \"Uwaga\""
  std::wstring title;    // "Uwaga"
  std::vector<TextLine> body;
  std::vector<std::wstring> buttons;
};

// For the questions of TARVOK.DLL's user; notes: the WZ notes, for dialog 1227.
DialogView ViewOf(const TarvokQuestion &question, const std::vector<WzNote> &notes);
// For a real message box the plug-in put up.
DialogView ViewOf(const HostEvent &box);

// Host messages: bit 2 of the flags asks yes or no, otherwise OK alone.
bool AsksYesNo(uint32_t flags);
std::wstring MessageButtonName(int32_t button, bool yesNo);  // "yes (0x5001)", "OK (0x5001)"
std::wstring BoxButtonName(int button);          // "Ignore"
std::wstring NoteLine(const WzNote &note);

}  // namespace tarvokhost
