#include "host_events.h"

#include <windows.h>

#include <cstring>

#include "host_text.h"
#include "standin_describe.h"
#include "standin_log.h"

namespace tarvokhost {
namespace {

// A role without a text gives an empty string, so the callers need no null test.
std::string TextOfRole(const standin::LogEntry &entry, int32_t role) {
  const std::string *text = entry.Text(role);
  return text ? *text : std::string();
}

// "the host could not write UWAGI.DAT (Permission denied): the remark is
// not stored"
std::wstring WriteFailure(const TarvokCall &call, const std::string &file) {
  // args[0] is read as an errno value, and args[1] tells a lost remark (0) from a document that
  // was not made.
  const char *reason = strerror(static_cast<int>(call.args[0]));
  return L"the host could not write " + FromUtf8(file) + L" (" + FromUtf8(reason ? reason : "?") + L"): " +
         (call.args[1] == 0 ? L"the remark is not stored" : L"no document was made");
}

}  // namespace

std::vector<HostEvent> TakeHostEvents(int32_t *seen, bool withCalls) {
  std::vector<HostEvent> events;
  // The position follows the entry's own index rather than a count of entries: after index 7 the
  // next call starts at 8.
  for (const standin::LogEntry &entry : standin::ReadLog(*seen)) {
    *seen = entry.index + 1;
    const TarvokCall &call = entry.call;
    // This comes in addition to the event below, so with withCalls a message box gives two events,
    // the described call first.
    if (withCalls) {
      HostEvent e;
      e.kind = HostEvent::kCall;
      e.call = standin::DescribeCall(entry.index);
      events.push_back(e);
    }
    if (call.ordinal == TARVOK_EVENT_MESSAGE_BOX) {
      HostEvent e;
      e.kind = HostEvent::kMessageBox;
      e.text = FromCodePage(TextOfRole(entry, TARVOK_ROLE_ARG(1)), GetACP());
      e.caption = FromCodePage(TextOfRole(entry, TARVOK_ROLE_ARG(2)), GetACP());
      e.flags = call.args[3];
      e.result = call.hasResult ? static_cast<int32_t>(call.result) : -1;
      events.push_back(e);
    } else if (call.ordinal == TARVOK_EVENT_NEW_DOCUMENT) {
      HostEvent e;
      e.kind = HostEvent::kNewDocument;
      e.documentId = static_cast<int32_t>(call.args[0]);
      e.lines = static_cast<int32_t>(call.args[1]);
      e.notes = static_cast<int32_t>(call.args[2]);
      // The document number is in the host's Mazovia, unlike the box texts above, which use the
      // process's code page.
      e.number = FromMazovia(TextOfRole(entry, TARVOK_ROLE_RESULT));
      events.push_back(e);
    } else if (call.ordinal == TARVOK_EVENT_WRITE_FAILED) {
      HostEvent e;
      e.kind = HostEvent::kWriteFailed;
      e.failure = WriteFailure(call, TextOfRole(entry, TARVOK_ROLE_RESULT));
      events.push_back(e);
    }
  }
  return events;
}

}  // namespace tarvokhost
