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
#include "expected_calls.h"
#include "loaded_plugin.h"
#include "plugin_texts.h"
#include "sales_table.h"
#include "standin_ordinals.h"
#include "tarvok_control.h"

// Profile modes and the notice dialog, as the host knows them.
inline constexpr uint32_t kProfileRead = 1;
inline constexpr uint32_t kProfileWrite = 2;
inline constexpr uint32_t kNoticeDialog = 1668;
inline constexpr uint32_t kStopFlags = 0xC001;

// ---- the texts the plug-in hands the host, composed as it composes them ----

// A function, not a global: tables of expected calls built at start-up use it.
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
