// The plug-in as a host meets it from loading to unloading: the stand-in
// TARVOK.DLL set up as the case needs, a plug-in loaded afresh for each test,
// the entry points called the way a host guards its calls, and the host calls
// read back from the stand-in's log and compared with tables of expected calls.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "escaped.h"
#include "loaded_plugin.h"
#include "sales_table.h"
#include "standin_ordinals.h"
#include "tarvok_control.h"

// Profile modes and the notice dialog, as the host knows them.
inline constexpr uint32_t kProfileRead = 1;
inline constexpr uint32_t kProfileWrite = 2;
inline constexpr uint32_t kNoticeDialog = 1668;
inline constexpr uint32_t kStopFlags = 0xC001;

// One stack argument of an expected call and the bits of it that count.
struct ExpectedArg {
  ExpectedArg(uint32_t v) : value(v) {}  // implicit: rows read { 52021, {350} }
  uint32_t value;
  uint32_t mask = 0xFFFFFFFFu;
};
// A 16-bit value in a 32-bit slot: only the low half counts.
ExpectedArg Low16(uint32_t value);
// An argument whose value does not matter (a pointer the texts stand for).
ExpectedArg Any();

struct ExpectedText {
  int32_t role;  // TARVOK_ROLE_*
  std::string bytes;
};

// A row of an expected-calls table.  Only what is given is compared: the
// leading arguments, the texts by role, the leading values reached through
// the call (the value a profile write formats, the switch around dialog 1668).
struct ExpectedCall {
  int32_t ordinal;
  std::vector<ExpectedArg> args = {};
  std::vector<ExpectedText> texts = {};
  std::vector<uint32_t> extra = {};
};

struct LoggedText {
  int32_t role;
  std::string bytes;
};

struct LoggedCall {
  TarvokCall call;
  std::vector<LoggedText> texts;
  const std::string *Text(int32_t role) const;
};

// The calls of host functions in the log, in order; the host's own events
// (answers, its handler, ...) are left out.
std::vector<LoggedCall> HostCalls();
std::vector<LoggedCall> HostCallsOf(int32_t ordinal);

// Compares the calls with the table; on a mismatch prints both lists.
::testing::AssertionResult CallsAre(const std::vector<LoggedCall> &logged, const std::vector<ExpectedCall> &expected);

// ---- the texts the plug-in hands the host, written from what it must show ----

// Functions, not globals: tables of expected calls built at start-up use them.
// <02>DOKUMENTY SPRZEDAŻY:<01>\n1. Pobierz WZ-ty na zarezerwowany dokument.
std::string Description();  // 66 bytes
// Program wymaga nowszej wtyczki!
std::string NeedsNewerPlugin();
// The versions text, unfilled, for "STOP!!!".
std::string VersionsFormat();
// Zainstalowano wtyczkę do programu:\n + the description: 101 bytes.
std::string NoticeText();

// One row of the size table: the table's name, the plug-in's size and the
// host's ("brak" when it has no such table).
struct ReportRow {
  const char *table;
  int32_t pluginSize;
  const char *hostSize;
};
// The whole "STOP!" text for these rows and the library's file name.
std::string MismatchReport(const std::vector<ReportRow> &rows, const std::string &fileName);

// ---- the host and a plug-in loaded for one test ----


class LifecycleTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Unloads the plug-in and loads it afresh from path; the host is kept as set.
  void Reload(const std::string &path);
  void Reload() { Reload(BuiltFilePath(kPluginFile)); }

  // The entry points, each call guarded as a host guards it: an exception
  // that ends one fails the test and gives kFaulted.
  static constexpr int32_t kFaulted = 0x7FFFDEAD;
  int32_t Start(char *descriptionBuffer = nullptr);
  int32_t Stop(char *descriptionBuffer = nullptr);
  int32_t CallEntry30001(void *hostValue, char *descriptionBuffer, const char *what);
  int32_t Entry30008(int32_t request);

  // The profile store's file of this test, and its stored "Pytaj" (empty when absent).
  const std::string &profileFile() const { return profileFile_; }
  std::string StoredSwitch() const;
  void StoreSwitch(const char *text) const;

  LoadedPlugin plugin_;

 private:
  std::string profileFile_;
};

// A non-null first argument of Entry30001 that the plug-in must not look into.
inline void *const kHostValue = reinterpret_cast<void *>(static_cast<uintptr_t>(1));
