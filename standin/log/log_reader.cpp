/*
 * Turns the host's log into values that own their texts, so callers can search entries by role
 * without going back to the log calls.
 */
#include "standin_log.h"

namespace standin {

const std::string *LogEntry::Text(int32_t role) const {
  auto found = texts.find(role);
  return found == texts.end() ? nullptr : &found->second;
}

std::vector<LogEntry> ReadLog(int32_t from) {
  std::vector<LogEntry> entries;
  // The count is taken once, so entries logged during the loop stay out.
  for (int32_t i = from < 0 ? 0 : from, n = TarvokLogCount(); i < n; ++i) {
    LogEntry entry{i, {}, {}};
    if (TarvokLogGet(i, &entry.call) != 0) continue;
    for (int32_t t = 0; t < entry.call.textCount; ++t) {
      TarvokText text;
      if (TarvokLogText(i, t, &text) == 0)
        entry.texts.emplace(text.role, std::string(text.bytes, static_cast<size_t>(text.length)));
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

}  // namespace standin
