/*
 * Compares logged calls with a table of expected rows and explains the first difference. CallsAre
 * walks both lists together, Mismatch checks one row and Matches one value; the Describe functions
 * serve the failure text. The rows share one set of bindings, so a name not yet bound takes its
 * value from the earliest place it is compared, and later places are held to it.
 */
#include "expected_calls.h"

#include <cstdio>
#include <sstream>

#include "standin_describe.h"
#include "standin_text.h"

namespace {

std::string Hex(uint32_t value) {
  char text[16];
  snprintf(text, sizeof text, "0x%X", value);
  return text;
}

std::string Describe(const Value &value) {
  switch (value.kind) {
    case Value::kAny:
      return "_";
    case Value::kNamed:
      return value.name;
    case Value::kLow16:
      return Hex(value.exact & 0xFFFFu) + " (low 16 bits)";
    case Value::kExact:
      break;
  }
  // Numbers from -999 to 99999 show in decimal, so 0xFFFFFFFF reads as -1; others show in hex, so
  // 100000 becomes 0x186A0.
  return static_cast<int32_t>(value.exact) > -1000 && static_cast<int32_t>(value.exact) < 100000
             ? std::to_string(static_cast<int32_t>(value.exact))
             : Hex(value.exact);
}

std::string Describe(const ExpectedCall &row) {
  const standin::HostFunctionInfo *info = standin::FindHostFunction(row.ordinal);
  std::ostringstream out;
  out << (info ? info->name : std::to_string(row.ordinal)) << "(";
  for (size_t i = 0; i < row.args.size(); ++i) out << (i ? ", " : "") << Describe(row.args[i]);
  out << ")";
  if (row.ecx.kind != Value::kAny) out << " ecx=" << Describe(row.ecx);
  if (row.result.kind != Value::kAny) out << " -> " << Describe(row.result);
  for (size_t i = 0; i < row.extra.size(); ++i) out << (i ? ", " : " extra ") << Describe(row.extra[i]);
  for (const ExpectedText &text : row.texts) {
    // Long texts show only their size, although Mismatch still compares their bytes in full.
    std::string shown = text.bytes.size() > 80 ? std::to_string(text.bytes.size()) + " bytes"
                                               : "\"" + standin::MazoviaToUtf8(text.bytes, standin::TextStyle::kInline) + "\"";
    out << " text[" << text.role << "]=" << shown;
  }
  return out.str();
}

bool Matches(const Value &expected, uint32_t actual, Bindings &bindings) {
  switch (expected.kind) {
    case Value::kAny:
      return true;
    case Value::kExact:
      return actual == expected.exact;
    case Value::kLow16:
      return (actual & 0xFFFFu) == (expected.exact & 0xFFFFu);
    case Value::kNamed:
      break;
  }
  auto bound = bindings.find(expected.name);
  // The first sight of a name binds it and matches: after "T" meets 0x5000, a later "T" with
  // 0x6000 fails. The binding stays even if the rest of the row does not match.
  if (bound == bindings.end()) {
    bindings[expected.name] = actual;
    return true;
  }
  return bound->second == actual;
}

// Why the call does not match the row, or empty.
std::string Mismatch(const LogEntry &logged, const ExpectedCall &row, Bindings &bindings) {
  const TarvokCall &call = logged.call;
  if (call.ordinal != row.ordinal) return "another host function";
  for (size_t i = 0; i < row.args.size(); ++i) {
    // Only the arguments the row lists are checked: a row of one argument accepts a call with
    // three, but not one with none.
    if (static_cast<int32_t>(i) >= call.argCount) return "argument " + std::to_string(i + 1) + " missing";
    if (!Matches(row.args[i], call.args[i], bindings)) return "argument " + std::to_string(i + 1);
  }
  // A row that leaves this as kAny passes even if the log holds no ECX; a given number or name
  // needs one.
  if (row.ecx.kind != Value::kAny && (!call.hasEcx || !Matches(row.ecx, call.ecx, bindings))) return "ECX";
  if (row.result.kind != Value::kAny && (!call.hasResult || !Matches(row.result, call.result, bindings)))
    return "result";
  for (size_t i = 0; i < row.extra.size(); ++i) {
    if (static_cast<int32_t>(i) >= call.extraCount || !Matches(row.extra[i], call.extra[i], bindings))
      return "value " + std::to_string(i + 1) + " reached through the call";
  }
  for (const ExpectedText &text : row.texts) {
    auto found = logged.texts.find(text.role);
    if (found == logged.texts.end()) return "text of role " + std::to_string(text.role) + " missing";
    if (found->second != text.bytes) return "text of role " + std::to_string(text.role);
  }
  return {};
}

}  // namespace

::testing::AssertionResult CallsAre(const std::vector<LogEntry> &calls, const std::vector<ExpectedCall> &expected,
                                    Bindings *bindings) {
  Bindings local;
  // The caller's map is changed in place, so names can carry over from one comparison to the next.
  Bindings &names = bindings ? *bindings : local;
  std::string why;
  size_t row = 0;
  // Running to the end of the longer list finds missing and surplus calls: with 3 matching calls
  // and 4 rows, row stops at 3 and the message says row 4.
  for (; row < calls.size() || row < expected.size(); ++row) {
    if (row >= calls.size()) {
      why = "a call is missing";
    } else if (row >= expected.size()) {
      why = "one call more than expected";
    } else {
      why = Mismatch(calls[row], expected[row], names);
    }
    if (!why.empty()) break;
  }
  if (why.empty()) return ::testing::AssertionSuccess();
  ::testing::AssertionResult failure = ::testing::AssertionFailure();
  failure << "row " << row + 1 << ": " << why << "\nexpected:\n";
  for (size_t i = 0; i < expected.size(); ++i) failure << (i == row ? " > " : "   ") << Describe(expected[i]) << "\n";
  failure << "actual:\n";
  for (size_t i = 0; i < calls.size(); ++i)
    failure << (i == row ? " > " : "   ") << standin::DescribeCall(calls[i].index) << "\n";
  failure << "names:";
  for (const auto &[name, value] : names) failure << " " << name << "=" << Hex(value);
  return failure;
}

// The sign of the ordinal tells calls from events: entries at 0 or below are dropped.
std::vector<LogEntry> PluginCalls() {
  std::vector<LogEntry> calls;
  for (const LogEntry &entry : standin::ReadLog())
    if (entry.call.ordinal > 0) calls.push_back(entry);
  return calls;
}

std::vector<LogEntry> EntriesOf(int32_t ordinal) {
  std::vector<LogEntry> entries;
  for (LogEntry &entry : standin::ReadLog())
    if (entry.call.ordinal == ordinal) entries.push_back(std::move(entry));
  return entries;
}
