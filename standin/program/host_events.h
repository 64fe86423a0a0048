// What the stand-in's log tells a person that no question of the host's
// user shows: the real message boxes the plug-in put up, the documents the
// host's fetch made, and the data files it could not write.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarvokhost {

struct HostEvent {
  enum Kind { kMessageBox, kNewDocument, kWriteFailed, kCall };
  Kind kind = kCall;
  std::string call;  // kCall: one host call described, with its addresses
  // kMessageBox: as the box was given them, in the process's code page.
  std::wstring caption, text;
  uint32_t flags = 0;
  int32_t result = 0;  // the button; -1 when no box could come up
  // kNewDocument
  int32_t documentId = 0, lines = 0, notes = 0;
  std::wstring number;
  // kWriteFailed: what the host tells its user, as one sentence.
  std::wstring failure;
};

// The log's entries from *seen on, in order; *seen moves past them.  With
// withCalls every host call comes too, as a kCall.
std::vector<HostEvent> TakeHostEvents(int32_t *seen, bool withCalls = false);

}  // namespace tarvokhost
