// The plug-in's handler in table 44 never put in where it could not pass
// commands on: the start refused, and the report showing the hook's record.
#include <windows.h>

#include <cstring>
#include <vector>

#include "lifecycle_fixture.h"

namespace {

// Table 44 as another object of the host's could describe it: the same
// fields, another record size.
struct TableCopy {
  alignas(8) uint8_t bytes[TARVOK_TABLE_OBJECT];
  int16_t RecordSize() const { return TarvokValueAt<int16_t>(bytes, TARVOK_TABLE_RECORD_SIZE); }
  void *Handler() const { return TarvokValueAt<void *>(bytes, TARVOK_TABLE_HANDLER); }
};

TableCopy CopyOfSalesTable(int16_t recordSize) {
  TableCopy copy;
  memcpy(copy.bytes, SalesTableObject(), sizeof copy.bytes);
  TarvokSetValueAt(copy.bytes, TARVOK_TABLE_RECORD_SIZE, recordSize);
  return copy;
}

uint32_t Address(const void *object) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(object)); }

// The report that a request shows, with the hook's "Tspr" record in the
// host's size as reported.
class SalesHookTest : public LifecycleTest {
 protected:
  ::testing::AssertionResult ReportListsTheHooksRecord(const char *reported) {
    TarvokLogClear();
    if (Entry30008(1) != 0) return ::testing::AssertionFailure() << "Entry30008(1) did not return 0";
    return CallsAre(PluginCalls(), {{kHostMessage,
                                   {kAny, kAny, kStopFlags},
                                   kAny,
                                   kAny,
                                   {},
                                   {{TARVOK_ROLE_ARG(1), MismatchReport({{kSalesTableName, 980, reported}}, "Merokast.dll")}}}});
  }
};

// HostGetTable calls of a start: 44, 45, 62 for the check, then 44 for the hook.
constexpr int32_t kHookLookupCall = 3;

// The layout check passes, the hook does not go in: the error notice.
std::vector<ExpectedCall> StartRefusedAtTheHook() {
  return {
      {kHostInterfaceVersion},
      {kHostGetTable, {44}},
      {kHostGetTable, {45}},
      {kHostGetTable, {62}},
      {kHostGetTable, {44}},
      {kHostShowError, {}, kAny, kAny, {}, {{TARVOK_ROLE_ARG(0), kNeedsNewerPlugin}}},
  };
}

// A table without a handler of the host's: the plug-in could not pass
// commands on, so it leaves the table alone and refuses to start.
TEST_F(SalesHookTest, TableWithAnEmptyHandlerFieldIsNotHookedAndTheStartIsRefused) {
  SetSalesHandlerField(nullptr);

  EXPECT_EQ(Start(), -1);
  EXPECT_TRUE(CallsAre(PluginCalls(), StartRefusedAtTheHook()));
  EXPECT_EQ(SalesHandlerField(), nullptr);
  EXPECT_EQ(Stop(), 0);
  EXPECT_EQ(SalesHandlerField(), nullptr);
}

struct HookLookupCase {
  const char *name;
  bool table;             // false: the hook's lookup finds no table
  int16_t recordSize;
  const char *reported;   // the host's size in the report
};

// The check passes, but the hook's own lookup of table 44 does not fit: the
// host's table stays untouched, the start is refused with the error notice,
// and the report shows the hook's own "Tspr" record.
TEST_F(SalesHookTest, HookLookupThatDoesNotFitRefusesAndListsTheHooksRecord) {
  const HookLookupCase cases[] = {
      {"no table", false, 0, kReportNoTable},
      {"record size 981", true, 981, "981"},
      {"record size 0xFFFF", true, -1, "-1"},
  };
  for (const HookLookupCase &c : cases) {
    SCOPED_TRACE(c.name);
    TarvokReset();
    ASSERT_NO_FATAL_FAILURE(Reload());
    void *hostHandler = SalesHandlerField();
    TableCopy other = CopyOfSalesTable(c.recordSize);
    TarvokForceResult(kHostGetTable, kHookLookupCall, c.table ? Address(other.bytes) : 0);

    EXPECT_EQ(Start(), -1);
    EXPECT_TRUE(CallsAre(PluginCalls(), StartRefusedAtTheHook()));
    EXPECT_EQ(SalesHandlerField(), hostHandler);
    EXPECT_EQ(other.Handler(), hostHandler);
    EXPECT_EQ(other.RecordSize(), c.recordSize);

    EXPECT_TRUE(ReportListsTheHooksRecord(c.reported));
  }
}

// The hook's record counts in every later check, so the next start is
// refused there, silently; the list holds the record once, with the size
// the hook saw first.
TEST_F(SalesHookTest, AfterAFailedInstallTheNextStartIsRefusedByTheCheck) {
  void *hostHandler = SalesHandlerField();
  TableCopy first = CopyOfSalesTable(981);
  TableCopy second = CopyOfSalesTable(982);
  TarvokForceResult(kHostGetTable, kHookLookupCall, Address(first.bytes));
  ASSERT_EQ(Start(), -1);
  TarvokLogClear();
  TarvokForceResult(kHostGetTable, kHookLookupCall, Address(second.bytes));

  EXPECT_EQ(Start(), -1);
  EXPECT_TRUE(CallsAre(PluginCalls(), {
                                        {kHostInterfaceVersion},
                                        {kHostGetTable, {44}},
                                        {kHostGetTable, {45}},
                                        {kHostGetTable, {62}},
                                    }));
  EXPECT_EQ(SalesHandlerField(), hostHandler);

  EXPECT_TRUE(ReportListsTheHooksRecord("981"));
}

// The check keeps the sizes of its first run, the hook looks at every
// install: a table 44 that changes after a fitting first start is caught by
// the hook alone, and the report shows its record.
TEST_F(SalesHookTest, TableChangedAfterAFittingStartIsCaughtByTheHook) {
  ASSERT_EQ(Start(), 0);
  ASSERT_EQ(Stop(), 0);
  void *hostHandler = SalesHandlerField();
  TarvokSetTable(44, 1, 981);
  TarvokLogClear();

  EXPECT_EQ(Start(), -1);
  EXPECT_EQ(EntriesOf(kHostShowError).size(), 1u);
  EXPECT_EQ(SalesHandlerField(), hostHandler);
  EXPECT_TRUE(ReportListsTheHooksRecord("981"));
}

}  // namespace
