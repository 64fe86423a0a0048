// The record-layout check at start and the report that explains a refusal.
// The check's records and the mismatch list only ever fill up, so every
// scenario here begins with a plug-in loaded afresh.
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "lifecycle_fixture.h"
#include "long_path_copy.h"
#include "standin_temp_folder.h"

namespace {

using MismatchReportTest = LifecycleTest;

struct TableSetting {
  int32_t number;
  int present;
  int32_t recordSize;
};

struct ReportCase {
  const char *name;
  std::vector<TableSetting> host;
  std::vector<ReportRow> rows;
};

const std::vector<ExpectedCall> kRefusedByTheCheck = {
    {kHostInterfaceVersion},
    {kHostGetTable, {44}},
    {kHostGetTable, {45}},
    {kHostGetTable, {62}},
};

ExpectedCall ReportShown(const std::vector<ReportRow> &rows, const std::string &fileName) {
  return {kHostMessage, {kAny, kAny, kStopFlags}, kAny, kAny, {}, {{TARVOK_ROLE_ARG(0), kReportCaption}, {TARVOK_ROLE_ARG(1), MismatchReport(rows, fileName)}}};
}

ExpectedCall VersionsTextShown() {
  return {kHostMessageF,
          {kAny, kAny, kStopFlags},
          kAny,
          kAny,
          {},
          {{TARVOK_ROLE_ARG(0), kVersionsCaption},
           {TARVOK_ROLE_ARG(1), kVersionsFormat},
           {TARVOK_ROLE_ARG(3), kPluginDescription},
           {TARVOK_ROLE_ARG(4), kPluginDescription}}};
}

// What stands behind the last backslash of the path the loader gives, as
// far as it fits the plug-in's 300-byte path buffer.
std::string FileNameOf(const std::string &loaderPath) {
  std::string kept = loaderPath.substr(0, 299);
  return kept.substr(kept.rfind('\\') + 1);
}

TEST_F(MismatchReportTest, DisagreeingTablesAreRefusedSilentlyAndReportedByteForByte) {
  const ReportCase cases[] = {
      {"no uwagi table: its row says brak", {{62, 0, 2807}}, {{kRemarksTableName, 2807, kReportNoTable}}},
      {"uwagi with record size 0: brak", {{62, 1, 0}}, {{kRemarksTableName, 2807, kReportNoTable}}},
      {"Tspr and uwagi disagree: Tspr first",
       {{62, 1, 2806}, {44, 1, 981}},
       {{kSalesTableName, 980, "981"}, {kRemarksTableName, 2807, "2806"}}},
      {"Tspr_dok of 0xFFFF is printed as -1", {{45, 1, 0xFFFF}}, {{kLinesTableName, 298, "-1"}}},
      {"Tspr_dok of 0x8000 is printed signed", {{45, 1, 0x8000}}, {{kLinesTableName, 298, "-32768"}}},
      {"no table at all: three rows in check order",
       {{45, 0, 298}, {62, 0, 2807}, {44, 0, 980}},
       {{kSalesTableName, 980, kReportNoTable}, {kLinesTableName, 298, kReportNoTable}, {kRemarksTableName, 2807, kReportNoTable}}},
  };
  for (const ReportCase &c : cases) {
    SCOPED_TRACE(c.name);
    TarvokReset();
    for (const TableSetting &t : c.host) ASSERT_EQ(TarvokSetTable(t.number, t.present, t.recordSize), 0);
    ASSERT_NO_FATAL_FAILURE(Reload());
    void *hostHandler = SalesHandlerField();

    EXPECT_EQ(Start(), -1);
    EXPECT_TRUE(CallsAre(PluginCalls(), kRefusedByTheCheck)) << "the check shows nothing";
    EXPECT_EQ(SalesHandlerField(), hostHandler);

    TarvokLogClear();
    EXPECT_EQ(Entry30008(1), 0);
    EXPECT_TRUE(CallsAre(PluginCalls(), {ReportShown(c.rows, "Merokast.dll")}));
  }
}

TEST_F(MismatchReportTest, FittingHostGetsTheVersionsTextWithTheDescriptionInBothPlaces) {
  ASSERT_EQ(Start(), 0);
  TarvokLogClear();
  EXPECT_EQ(Entry30008(1), 0);
  EXPECT_TRUE(CallsAre(PluginCalls(), {VersionsTextShown()}));
  // The host fills the placeholders; the plug-in passed the format as it is.
  const std::string *shown = PluginCalls().at(0).Text(TARVOK_ROLE_FORMATTED);
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->find("%s"), std::string::npos);
}

TEST_F(MismatchReportTest, NoStartYetGetsTheVersionsText) {
  EXPECT_EQ(Entry30008(1), 0);
  EXPECT_TRUE(CallsAre(PluginCalls(), {VersionsTextShown()}));
}

// Every start asks the host again, but the sizes seen at the first check
// stand for the library's life, and no table is listed twice.
TEST_F(MismatchReportTest, SecondCheckInOneLoadAsksAgainAndListsEachTableOnce) {
  TarvokSetTable(44, 1, 981);
  TarvokSetTable(62, 0, 2807);
  ASSERT_NO_FATAL_FAILURE(Reload());
  ASSERT_EQ(Start(), -1);
  // The host now fits, but the first sizes are the ones that count.
  TarvokSetTable(44, 1, 980);
  TarvokSetTable(62, 1, 2807);
  TarvokLogClear();

  EXPECT_EQ(Start(), -1);
  EXPECT_TRUE(CallsAre(PluginCalls(), kRefusedByTheCheck));
  TarvokLogClear();
  EXPECT_EQ(Entry30008(1), 0);
  EXPECT_EQ(Entry30008(5), 0);
  const ExpectedCall report = ReportShown({{kSalesTableName, 980, "981"}, {kRemarksTableName, 2807, kReportNoTable}}, "Merokast.dll");
  EXPECT_TRUE(CallsAre(PluginCalls(), {report, report})) << "the report only reads the list";
}

TEST_F(MismatchReportTest, SizesSeenAtAFittingFirstCheckStandForLaterStarts) {
  ASSERT_EQ(Start(), 0);
  ASSERT_EQ(Stop(), 0);
  TarvokSetTable(62, 1, 2806);
  TarvokLogClear();

  EXPECT_EQ(Start(), 0);
  TarvokLogClear();
  EXPECT_EQ(Entry30008(1), 0);
  EXPECT_TRUE(CallsAre(PluginCalls(), {VersionsTextShown()}));
}

// A copy of the built plug-in in a new folder below the test program's,
// removed again with the folder.
class PluginCopy {
 public:
  PluginCopy(const std::string &folderPrefix, const std::string &file)
      : folder_(folderPrefix, BuiltFilePath("")), path_(folder_.path() + "\\" + file) {
    made_ = folder_.made() && CopyFileA(BuiltFilePath(kPluginFile).c_str(), path_.c_str(), FALSE);
  }
  bool made() const { return made_; }
  const std::string &path() const { return path_; }

 private:
  standin::TempFolder folder_;
  std::string path_;
  bool made_ = false;
};

// A copy can be removed only once the plug-in loaded from it is gone, also
// when a case ends early.
struct UnloadFirst {
  LoadedPlugin &plugin;
  ~UnloadFirst() { plugin.Unload(); }
};

// A copy of the plug-in to load, and the file name its report must give.
struct TrailerCase {
  const char *name;
  const char *folderPrefix;  // a copy named `file` in a new folder below the test program's,
  const char *file;
  size_t pathLength;         // or (file null) a copy at a full path of this many characters
};

// The trailer names the library by the file it was loaded from: what stands
// behind the last backslash, and of a path longer than the plug-in's buffer,
// behind the last backslash that was kept.
TEST_F(MismatchReportTest, TrailerNamesTheFileBehindTheLastBackslashKept) {
  const TrailerCase cases[] = {
      {"another name", "lifecycle-", "Kopia.dll", 0},
      {"a dotted folder, a name with two dots", "lifecycle.d-", "wtyczka.v2.plg", 0},
      {"a path of 299 characters, the buffer's length", nullptr, nullptr, 299},
      {"a path of 305 characters, past the buffer's length", nullptr, nullptr, 305},
  };
  for (const TrailerCase &c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<PluginCopy> named;
    std::optional<LongPathCopy> longPath;
    if (c.file)
      named.emplace(c.folderPrefix, c.file);
    else
      longPath.emplace(kPluginFile, c.pathLength);
    UnloadFirst unload{plugin_};
    ASSERT_TRUE(named ? named->made() : longPath->made());
    TarvokReset();
    TarvokSetTable(62, 0, 2807);
    ASSERT_NO_FATAL_FAILURE(Reload(named ? named->path() : longPath->path()));
    std::string fileName = c.file ? c.file : FileNameOf(plugin_.LoaderPath());
    ASSERT_FALSE(fileName.empty());

    ASSERT_EQ(Start(), -1);
    TarvokLogClear();
    EXPECT_EQ(Entry30008(1), 0);
    EXPECT_TRUE(CallsAre(PluginCalls(), {ReportShown({{kRemarksTableName, 2807, kReportNoTable}}, fileName)}));
  }
}

}  // namespace
