// Tables of the host calls a test expects, compared row by row with the
// stand-in's log.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "standin_log.h"

using standin::LogEntry;

// One expected value: a number, only its low 16 bits (a 16-bit value in a
// 32-bit slot), anything, or a name that stands for the value first seen in
// its place and must be seen again wherever the name recurs.
struct Value {
  enum Kind { kAny, kExact, kLow16, kNamed };
  Value(int32_t v) : kind(kExact), exact(static_cast<uint32_t>(v)) {}  // NOLINT: rows read {45}
  Value(uint32_t v) : kind(kExact), exact(v) {}                        // NOLINT
  Value(const void *p) : kind(kExact), exact(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p))) {}  // NOLINT
  Value(const char *n) : kind(kNamed), name(n) {}  // NOLINT: rows read {"T", 255}
  static Value Any() { return Value(); }
  static Value Low16(uint32_t v) {
    Value value(v);
    value.kind = kLow16;
    return value;
  }

  Kind kind = kAny;
  uint32_t exact = 0;
  std::string name;

 private:
  Value() = default;
};
inline const Value kAny = Value::Any();
inline Value Low16(uint32_t value) { return Value::Low16(value); }

struct ExpectedText {
  int32_t role;  // TARVOK_ROLE_*
  std::string bytes;
};

// A row of an expected-calls table; only what is given is compared: the
// leading arguments, ECX, the result, the leading values reached through the
// call, and the texts by role.
struct ExpectedCall {
  int32_t ordinal;
  std::vector<Value> args = {};
  Value ecx = kAny;
  Value result = kAny;
  std::vector<Value> extra = {};
  std::vector<ExpectedText> texts = {};
};

// Names already known before the comparison, and those bound by it.
using Bindings = std::map<std::string, uint32_t>;

// Compares the calls with the table, row by row and in order, and no call
// more or less; on a mismatch prints both lists with the first mismatch
// marked, and the names bound so far.
::testing::AssertionResult CallsAre(const std::vector<LogEntry> &calls, const std::vector<ExpectedCall> &expected,
                                    Bindings *bindings = nullptr);

// The calls of host functions in the log, in order; the host's own events
// (answers, its handler, ...) are left out.
std::vector<LogEntry> PluginCalls();
// The entries of one host ordinal or one TARVOK_EVENT_*, in order.
std::vector<LogEntry> EntriesOf(int32_t ordinal);
