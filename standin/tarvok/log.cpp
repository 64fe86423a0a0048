// The log of host calls and host events, and the forced results.
#include <string.h>
#include <windows.h>

#include <deque>
#include <map>

#include "host_state.h"

namespace tarvok {
namespace {

// The bytes are a copy, so the log keeps what the text was at the call even if the caller's buffer
// changes later.
struct LoggedText {
  int32_t role;
  int32_t encoding;
  bool truncated;
  std::string bytes;
};

struct LoggedCall {
  TarvokCall call;
  std::vector<LoggedText> texts;
};

// deque: entries stay where they are while nested calls add more.
std::deque<LoggedCall> entries;
// While this is off a Recorder adds no entry and its index stays -1, yet forced results and raised
// exceptions still take effect and count down.
bool recording = true;

std::map<uint32_t, std::vector<ScriptedValue>> forcedResults;

// Negative ordinals are refused before the cast key can match a large unsigned one.
std::optional<uint32_t> TakeForcedResult(int32_t ordinal) {
  auto it = forcedResults.find(static_cast<uint32_t>(ordinal));
  if (ordinal < 0 || it == forcedResults.end()) return std::nullopt;
  return TakeScripted(it->second);
}

// Structured exceptions that host calls raise, by ordinal; the value is the code.
std::map<uint32_t, std::vector<ScriptedValue>> raisedExceptions;

std::optional<uint32_t> TakeRaisedException(int32_t ordinal) {
  auto it = raisedExceptions.find(static_cast<uint32_t>(ordinal));
  if (ordinal < 0 || it == raisedExceptions.end()) return std::nullopt;
  return TakeScripted(it->second);
}

// NULL for -1 as well, which is how the Recorder's methods do nothing while recording is off.
LoggedCall *Entry(int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= entries.size()) return nullptr;
  return &entries[static_cast<size_t>(index)];
}

}  // namespace

// The loop goes on after a hit because every value in the list must count this call. A value with
// countdown 2 drops to 1, then to 0, and is taken and erased on the third call. If two are due at
// once the earlier in the list wins, and a one-shot loser is erased too.
std::optional<uint32_t> TakeScripted(std::vector<ScriptedValue> &list) {
  std::optional<uint32_t> hit;
  for (auto it = list.begin(); it != list.end();) {
    if (it->countdown < 0) {
      if (!hit) hit = it->value;
      ++it;
    } else if (it->countdown-- > 0) {
      ++it;
    } else {
      if (!hit) hit = it->value;
      it = list.erase(it);
    }
  }
  return hit;
}

uint32_t Raw(const void *pointer) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer)); }

// The forced result is taken before the entry is made, so it is used up even when the same call
// then raises an exception. Arguments beyond TARVOK_MAX_ARGS are dropped.
Recorder::Recorder(int32_t ordinal, std::initializer_list<uint32_t> args)
    : index_(-1), forced_(TakeForcedResult(ordinal)) {
  if (recording) {
    LoggedCall entry{};
    entry.call.ordinal = ordinal;
    for (uint32_t a : args)
      if (entry.call.argCount < TARVOK_MAX_ARGS) entry.call.args[entry.call.argCount++] = a;
    entries.push_back(std::move(entry));
    index_ = static_cast<int32_t>(entries.size() - 1);
  }
  // After the entry is in the log, so the log shows the call it ended.
  if (std::optional<uint32_t> code = TakeRaisedException(ordinal)) RaiseException(*code, 0, 0, nullptr);
}

void Recorder::Ecx(uint32_t value) {
  if (LoggedCall *e = Entry(index_)) {
    e->call.hasEcx = 1;
    e->call.ecx = value;
  }
}

void Recorder::Arg(uint32_t value) {
  LoggedCall *e = Entry(index_);
  if (e && e->call.argCount < TARVOK_MAX_ARGS) e->call.args[e->call.argCount++] = value;
}

void Recorder::Extra(uint32_t value) {
  LoggedCall *e = Entry(index_);
  if (e && e->call.extraCount < 4) e->call.extra[e->call.extraCount++] = value;
}

// Looks one byte past the limit so that Bytes can tell a text of exactly TARVOK_TEXT_LIMIT bytes,
// kept whole, from a longer one, cut and marked truncated.
void Recorder::Text(int32_t role, const char *text, int32_t encoding) {
  if (!text) return;
  size_t length = strnlen(text, TARVOK_TEXT_LIMIT + 1);
  Bytes(role, text, length, encoding);
}

void Recorder::Bytes(int32_t role, const void *bytes, size_t length, int32_t encoding) {
  LoggedCall *e = Entry(index_);
  if (!e || !bytes) return;
  bool truncated = length > TARVOK_TEXT_LIMIT;
  if (truncated) length = TARVOK_TEXT_LIMIT;
  e->texts.push_back({role, encoding, truncated, std::string(static_cast<const char *>(bytes), length)});
  e->call.textCount = static_cast<int32_t>(e->texts.size());
}

// Hands the result back so a host function can log and return it in one statement. An entry that
// never gets here, such as one ended by a raised exception, keeps hasResult at 0.
uint32_t Recorder::Finish(uint32_t result) {
  if (LoggedCall *e = Entry(index_)) {
    e->call.hasResult = 1;
    e->call.result = result;
  }
  return result;
}

// Forced results and their countdowns outlive this.
void ClearLog() { entries.clear(); }
void ClearForcedResults() {
  forcedResults.clear();
  raisedExceptions.clear();
}

}  // namespace tarvok

using namespace tarvok;

extern "C" {

int32_t TarvokLogCount(void) { return static_cast<int32_t>(entries.size()); }

int TarvokLogGet(int32_t index, TarvokCall *call) {
  const LoggedCall *e = Entry(index);
  if (!e || !call) return -1;
  *call = e->call;
  return 0;
}

// The bytes belong to the log entry and must be copied before the log is cleared. Use length,
// since recorded bytes may contain zeros.
int TarvokLogText(int32_t index, int32_t which, TarvokText *text) {
  const LoggedCall *e = Entry(index);
  if (!e || !text || which < 0 || static_cast<size_t>(which) >= e->texts.size()) return -1;
  const LoggedText &t = e->texts[static_cast<size_t>(which)];
  text->role = t.role;
  text->encoding = t.encoding;
  text->length = static_cast<int32_t>(t.bytes.size());
  text->truncated = t.truncated;
  text->bytes = t.bytes.c_str();
  return 0;
}

const char *TarvokLogTextOfRole(int32_t index, int32_t role) {
  const LoggedCall *e = Entry(index);
  if (!e) return nullptr;
  for (const LoggedText &t : e->texts)
    if (t.role == role) return t.bytes.c_str();
  return nullptr;
}

void TarvokLogClear(void) { ClearLog(); }
// A Recorder already made keeps its entry and goes on filling it after recording is turned off.
void TarvokSetRecording(int on) { recording = on != 0; }

// nth counts the calls to let pass: 0 forces the next one, 2 the third, and a negative number each
// call until ClearForcedResults.
void TarvokForceResult(uint32_t ordinal, int32_t nth, uint32_t value) {
  forcedResults[ordinal].push_back({nth < 0 ? -1 : nth, value});
}

// The exception comes from the Recorder's constructor, so the host function has done none of its
// work by then.
void TarvokRaiseInCall(uint32_t ordinal, int32_t nth, uint32_t code) {
  raisedExceptions[ordinal].push_back({nth < 0 ? -1 : nth, code});
}

}  // extern "C"
