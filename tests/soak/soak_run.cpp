/*
 * Keeps the account of a seeded run and reads the host's tables. BeginStep empties the current
 * line, callers add to it through line(), EndStep moves it into a short trace, and Fail joins the
 * trace and the current line into one text. FindTables has to run before PluginInstalled and
 * CursorIndex, because both read through tables_[0], which is null until then.
 */
#include "host/calling_forms.h"
#include "soak_run.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace soak {

int16_t Low16(uint32_t value) { return static_cast<int16_t>(value & 0xFFFF); }

uint32_t Raw(const void *p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

bool IsBlank(const Record &r) {
  return std::all_of(r.begin(), r.end(), [](uint8_t b) { return b == 0; });
}

std::string Hex(uint32_t v) {
  char text[16];
  snprintf(text, sizeof text, "0x%X", v);
  return text;
}

std::string Format(const char *format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  // Text past 511 characters is cut off, so Fail appends the story outside Format.
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

std::string ModuleOf(const void *address) {
  HMODULE module = nullptr;
  if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          static_cast<LPCSTR>(address), &module))
    return "outside any module";
  char name[MAX_PATH];
  DWORD n = GetModuleFileNameA(module, name, sizeof name);
  std::string path(name, n < sizeof name ? n : 0);
  // Without a separator find_last_of gives npos, and npos + 1 is 0, so the whole name stays.
  return Format("in %s+%s", path.substr(path.find_last_of("\\/") + 1).c_str(),
                Hex(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(address) - reinterpret_cast<uintptr_t>(module))).c_str());
}

std::string SoakRun::RandomText(size_t length) {
  std::string text;
  // Pick gives 0 to 0xDE, so the bytes run from 0x20 to 0xFE.
  for (size_t i = 0; i < length; ++i) text += static_cast<char>(0x20 + Pick(0xDF));  // never 0
  return text;
}

void SoakRun::BeginStep() {
  ++step_;
  line_.clear();
}

void SoakRun::EndStep() {
  trace_.push_back(Format("%ld: ", step_) + line_);
  if (trace_.size() > 16) trace_.pop_front();
}

void SoakRun::Fail(const std::string &what) {
  if (!out_.failure.empty()) return;
  std::string text = Format("seed %s, step %ld (command %d): ", Hex(seed_).c_str(), step_, out_.counts.commands) + what;
  text += "\nlast steps:";
  for (const std::string &line : trace_) text += "\n  " + line;
  text += Format("\n  %ld: ", step_) + line_;
  // With 41 commands counted, the replay asks for 42, one more than the count at the failure.
  text += "\nrepeat with: MEROKAST_SOAK_SEED=" + Hex(seed_) + " MEROKAST_SOAK_COMMANDS=" +
          std::to_string(out_.counts.commands + 1) + " soak_tests.exe --gtest_filter=Soak.ReplaysTheSeedOfTheEnvironment";
  out_.failure = text;
}

void SoakRun::FindTables() {
  using GetTableRoutine = void *(HOST_FORM_H *)(int32_t number);
  auto getTable = reinterpret_cast<GetTableRoutine>(
      reinterpret_cast<void *>(GetProcAddress(host_, MAKEINTRESOURCEA(kHostGetTable))));
  tables_[0] = static_cast<uint8_t *>(getTable(TARVOK_TABLE_SALES));
  tables_[1] = static_cast<uint8_t *>(getTable(TARVOK_TABLE_LINES));
  tables_[2] = static_cast<uint8_t *>(getTable(TARVOK_TABLE_REMARKS));
}

bool SoakRun::PluginInstalled() const {
  return InPlugin(TarvokValueAt<uintptr_t>(tables_[0], TARVOK_TABLE_HANDLER));
}

int64_t SoakRun::CursorIndex() const {
  const uint8_t *t = tables_[0];
  // Widening first keeps the sum of two large 32-bit values from overflowing; first shown 100,
  // cursor row 7 and screen top 3 give 104.
  return int64_t{TarvokValueAt<int32_t>(t, TARVOK_TABLE_FIRST_SHOWN)} + TarvokValueAt<int32_t>(t, TARVOK_TABLE_CURSOR_ROW) -
         TarvokValueAt<int32_t>(t, TARVOK_TABLE_SCREEN_TOP);
}

}  // namespace soak
