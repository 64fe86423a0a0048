// The plug-in's handler in front of the host's in table 44 over starts and
// stops: put in once, the host's handler saved once, and every command passed
// on to it exactly once while ours is in.
#include <windows.h>

#include "sales_table.h"
#include "wz_fixture.h"

namespace {

constexpr int32_t kHostHandlerResult = 4711;
// A command the plug-in does not handle itself: it goes to the host as it is.
constexpr int32_t kPlainCommand = 0x1234;

bool InsideModule(void *address, HMODULE module) {
  HMODULE owner = nullptr;
  return GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<LPCSTR>(address), &owner) &&
         owner == module;
}

enum Step { kStart, kStop, kCommand };

struct HookSequence {
  const char *name;
  std::vector<Step> steps;
};

void PrintTo(const HookSequence &c, std::ostream *out) { *out << c.name; }

const HookSequence kHookSequences[] = {
    {"StartPutsOurHandlerInTheTableAndStopPutsTheHostsBack", {kStart, kCommand, kStop}},
    // Had the second start saved our own handler, a command would never
    // reach the host and a stop would leave ours in; a second stop finds
    // nothing to put back.
    {"SecondStartKeepsTheHostsHandlerSaved", {kStart, kStart, kCommand, kStop, kStop}},
    {"StartAfterAStopSavesTheHostsHandlerAgain", {kStart, kStop, kStart, kCommand, kStop}},
};

class SalesHookSequenceTest : public WzImportTest, public ::testing::WithParamInterface<HookSequence> {
 protected:
  SalesHookSequenceTest() : WzImportTest(false) {}
};

// After each start the table holds the plug-in's handler, after each stop the
// host's again; a command given while ours is in runs the host's once.
TEST_P(SalesHookSequenceTest, HostsHandlerIsSavedOnceAndPutBack) {
  const HookSequence &c = GetParam();
  void *hostHandler = SalesHandlerField();
  ASSERT_NE(hostHandler, nullptr);
  void *ours = nullptr;
  for (size_t i = 0; i < c.steps.size(); ++i) {
    SCOPED_TRACE(testing::Message() << c.name << ", step " << i);
    switch (c.steps[i]) {
      case kStart:
        ASSERT_EQ(Start(), 0);
        if (!ours) ours = SalesHandlerField();
        EXPECT_EQ(SalesHandlerField(), ours);
        EXPECT_NE(ours, hostHandler);
        EXPECT_TRUE(InsideModule(ours, PluginModule())) << "the table's handler is not the plug-in's";
        break;
      case kStop:
        ASSERT_EQ(Stop(), 0);
        EXPECT_EQ(SalesHandlerField(), hostHandler);
        break;
      case kCommand:
        TarvokLogClear();
        TarvokSetHandlerResult(kHostHandlerResult);
        EXPECT_EQ(GiveCommand(kPlainCommand), kHostHandlerResult);
        EXPECT_EQ(EntriesOf(TARVOK_EVENT_HOST_HANDLER).size(), 1u) << "the host's handler ran otherwise than once";
        break;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, SalesHookSequenceTest, ::testing::ValuesIn(kHookSequences),
                         [](const ::testing::TestParamInfo<HookSequence> &info) { return info.param.name; });

}  // namespace
