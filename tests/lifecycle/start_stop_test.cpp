// The entry points and the start and stop sequences, as a host sees them.
#include <windows.h>

#include <cstring>

#include "host/calling_forms.h"
#include "lifecycle_fixture.h"
#include "raw_call.h"

namespace {

// The host that a row of a table plays, in this order; by default one that
// fits.
struct HostSetting {
  int32_t level = TARVOK_LEVEL;
  bool uwagiPresent = true;
  int32_t added350 = 1, added1227 = 1;  // what HostAddDialogHandler returns
  bool salesHandler = true;             // table 44 comes with its command handler
};

class StartStopTest : public LifecycleTest {
 protected:
  // The host of one row, with the plug-in loaded afresh for it.
  void LoadFor(const HostSetting &host) {
    TarvokReset();
    TarvokSetInterfaceLevel(host.level);
    TarvokSetTable(62, host.uwagiPresent, TARVOK_REMARK_RECORD);
    TarvokSetDialogHandlerResult(350, host.added350);
    TarvokSetDialogHandlerResult(1227, host.added1227);
    if (!host.salesHandler) SetSalesHandlerField(nullptr);
    ASSERT_NO_FATAL_FAILURE(Reload());
  }
};

const std::vector<ExpectedText> kPytaj = {
    {TARVOK_ROLE_ARG(1), kProfileSection}, {TARVOK_ROLE_ARG(2), kProfileKey}, {TARVOK_ROLE_ARG(3), kProfileFormat}};

// A fitting host with no "Pytaj" stored; the user changes nothing in the notice.
const std::vector<ExpectedCall> kFittingStart = {
    {kHostInterfaceVersion},
    {kHostGetTable, {44}},  // the layout check
    {kHostGetTable, {45}},
    {kHostGetTable, {62}},
    {kHostGetTable, {44}},  // the hook's own look at the table
    {kHostProfileValue, {Low16(kProfileRead)}, kAny, kAny, {}, kPytaj},
    {kHostRunDialog, {kNoticeDialog, kAny, 0}, kAny, kAny, {}, {{TARVOK_ROLE_ARG(3), NoticeText()}}},
    {kHostProfileValue, {Low16(kProfileWrite)}, kAny, kAny, {0}, kPytaj},
    {kHostAddDialogHandler, {350}},
    {kHostAddDialogHandler, {1227}},
};

// A start while running finds the hook in place and does not look for it.
const std::vector<ExpectedCall> kStartWhileRunning = {
    {kHostInterfaceVersion},
    {kHostGetTable, {44}},
    {kHostGetTable, {45}},
    {kHostGetTable, {62}},
    {kHostProfileValue, {Low16(kProfileRead)}, kAny, kAny, {}, kPytaj},
    {kHostRunDialog, {kNoticeDialog, kAny, 0}, kAny, kAny, {}, {{TARVOK_ROLE_ARG(3), NoticeText()}}},
    {kHostProfileValue, {Low16(kProfileWrite)}, kAny, kAny, {0}, kPytaj},
    {kHostAddDialogHandler, {350}},
    {kHostAddDialogHandler, {1227}},
};

const std::vector<ExpectedCall> kStopRemovesBoth = {
    {kHostRemoveDialogHandler, {350}},
    {kHostRemoveDialogHandler, {1227}},
};

TEST_F(StartStopTest, FittingHostStartsWithTheCallsInOrder) {
  EXPECT_EQ(Start(), 0);
  EXPECT_TRUE(CallsAre(PluginCalls(), kFittingStart));
  // The callbacks the host keeps are the ones just added.
  EXPECT_NE(TarvokDialogHandler(350), nullptr);
  EXPECT_NE(TarvokDialogHandler(1227), nullptr);
  EXPECT_NE(TarvokDialogHandler(350), TarvokDialogHandler(1227));
}

TEST_F(StartStopTest, OtherInterfaceLevelsRefuseAfterTheLevelTestAlone) {
  for (int32_t level : {111, 113, 0, -112, 112 + 0x10000}) {
    SCOPED_TRACE(testing::Message() << "level " << level);
    ASSERT_NO_FATAL_FAILURE(LoadFor({level}));
    void *hostHandler = SalesHandlerField();

    EXPECT_EQ(Start(), -1);
    EXPECT_TRUE(CallsAre(PluginCalls(), {{kHostInterfaceVersion}}));
    EXPECT_EQ(SalesHandlerField(), hostHandler);
    EXPECT_EQ(TarvokDialogHandler(350), nullptr);
    EXPECT_EQ(StoredSwitch(), "") << "no notice ran";
  }
}

// A level refusal leaves the mismatch list empty: the explanation is the
// general versions text.
TEST_F(StartStopTest, LevelRefusalIsExplainedByTheVersionsText) {
  TarvokSetInterfaceLevel(111);
  ASSERT_EQ(Start(), -1);
  TarvokLogClear();
  EXPECT_EQ(Entry30008(1), 0);
  EXPECT_TRUE(CallsAre(PluginCalls(), {{kHostMessageF, {}, kAny, kAny, {}, {{TARVOK_ROLE_ARG(0), kVersionsCaption}, {TARVOK_ROLE_ARG(1), kVersionsFormat}}}}));
}

struct DescriptionCase {
  const char *name;
  HostSetting host;
  int32_t startResult;
};

TEST_F(StartStopTest, DescriptionIsCopiedAlsoWhenTheStartIsRefused) {
  const DescriptionCase cases[] = {
      {"fitting host", {}, 0},
      {"level 111", {111}, -1},
      {"no uwagi table", {TARVOK_LEVEL, false}, -1},
  };
  for (const DescriptionCase &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(LoadFor(c.host));
    char buffer[100];
    memset(buffer, 0xCC, sizeof buffer);

    EXPECT_EQ(Start(buffer), c.startResult);
    EXPECT_EQ(std::string(buffer, 67), std::string(kPluginDescription, sizeof kPluginDescription)) << Escaped(std::string(buffer, 67));
    for (size_t i = 67; i < sizeof buffer; ++i) ASSERT_EQ(static_cast<uint8_t>(buffer[i]), 0xCC) << "byte " << i;
  }
}

TEST_F(StartStopTest, NullDescriptionBufferStartsWithoutCopying) {
  EXPECT_EQ(Start(nullptr), 0);
  EXPECT_TRUE(CallsAre(PluginCalls(), kFittingStart));
}

// The translator setter the plug-in and the host share in msvcrt.dll.
using Translator = void(HOST_FORM_P *)(unsigned, EXCEPTION_POINTERS *);
Translator SwapTranslator(Translator next) {
  using SetTranslator = Translator(HOST_FORM_P *)(Translator);
  auto set = reinterpret_cast<SetTranslator>(reinterpret_cast<void *>(GetProcAddress(
      GetModuleHandleA("msvcrt.dll"), "?_set_se_translator@@YAP6AXIPAU_EXCEPTION_POINTERS@@@ZP6AXI0@Z@Z")));
  return set ? set(next) : nullptr;
}

TEST_F(StartStopTest, StartInstallsTheHostTranslatorOnItsThreadAlsoWhenRefused) {
  Translator hostTranslator = reinterpret_cast<Translator>(
      reinterpret_cast<void *>(GetProcAddress(GetModuleHandleA("TARVOK.DLL"), MAKEINTRESOURCEA(30005))));
  ASSERT_NE(hostTranslator, nullptr);
  for (int32_t level : {112, 111}) {
    SCOPED_TRACE(testing::Message() << "level " << level);
    ASSERT_NO_FATAL_FAILURE(LoadFor({level}));
    SwapTranslator(nullptr);

    Start();
    EXPECT_EQ(SwapTranslator(nullptr), hostTranslator);
  }
}

TEST_F(StartStopTest, StopRemovesBothCallbacksAndLeavesTheBufferAlone) {
  ASSERT_EQ(Start(), 0);
  TarvokLogClear();
  char buffer[8];
  memset(buffer, 0xCC, sizeof buffer);

  EXPECT_EQ(Stop(buffer), 0);
  EXPECT_TRUE(CallsAre(PluginCalls(), kStopRemovesBoth));
  EXPECT_EQ(TarvokDialogHandler(350), nullptr);
  EXPECT_EQ(TarvokDialogHandler(1227), nullptr);
  for (char byte : buffer) EXPECT_EQ(static_cast<uint8_t>(byte), 0xCC);
}

struct AddResultCase {
  const char *name;
  HostSetting host;
  std::vector<ExpectedCall> removed;
};

// Only a handler the host said it added is removed; any non-zero 32-bit
// result says so.
TEST_F(StartStopTest, StopRemovesOnlyTheCallbacksTheHostAdded) {
  const AddResultCase cases[] = {
      {"both added", {TARVOK_LEVEL, true, 1, 1}, kStopRemovesBoth},
      {"1227 only", {TARVOK_LEVEL, true, 0, 1}, {{kHostRemoveDialogHandler, {1227}}}},
      {"350 only", {TARVOK_LEVEL, true, 1, 0}, {{kHostRemoveDialogHandler, {350}}}},
      {"neither", {TARVOK_LEVEL, true, 0, 0}, {}},
      {"results with only the upper half set", {TARVOK_LEVEL, true, 0x10000, -0x10000}, kStopRemovesBoth},
  };
  for (const AddResultCase &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(LoadFor(c.host));

    EXPECT_EQ(Start(), 0) << "the results of adding do not decide the start";
    TarvokLogClear();
    EXPECT_EQ(Stop(), 0);
    EXPECT_TRUE(CallsAre(PluginCalls(), c.removed));
  }
}

TEST_F(StartStopTest, TwoStopsAfterOneStartRemoveBothCallbacksTwice) {
  ASSERT_EQ(Start(), 0);
  TarvokLogClear();
  EXPECT_EQ(Stop(), 0);
  EXPECT_EQ(Stop(), 0);
  EXPECT_TRUE(CallsAre(PluginCalls(), {{kHostRemoveDialogHandler, {350}},
                                     {kHostRemoveDialogHandler, {1227}},
                                     {kHostRemoveDialogHandler, {350}},
                                     {kHostRemoveDialogHandler, {1227}}}));
}

struct NotRunningCase {
  const char *name;
  HostSetting host;
  bool started;
};

// Nothing was handed to the host, so a stop has nothing to take back.
TEST_F(StartStopTest, StopWhileNotRunningCallsNothingOfTheHost) {
  const NotRunningCase cases[] = {
      {"never started", {}, false},
      {"refused by the level", {111}, true},
      {"refused by the layout check", {TARVOK_LEVEL, false}, true},
      {"refused at the hook", {TARVOK_LEVEL, true, 1, 1, false}, true},
  };
  for (const NotRunningCase &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(LoadFor(c.host));
    void *handler = SalesHandlerField();
    if (c.started) {
      ASSERT_EQ(Start(), -1);
    }
    TarvokLogClear();

    EXPECT_EQ(Stop(), 0);
    EXPECT_TRUE(CallsAre(PluginCalls(), {}));
    EXPECT_EQ(SalesHandlerField(), handler);
  }
}

// A level refusal touches nothing that lasts: once the host is right, the
// next start in the same load runs in full.
TEST_F(StartStopTest, StartAfterALevelRefusalRunsInFull) {
  TarvokSetInterfaceLevel(113);
  ASSERT_EQ(Start(), -1);
  TarvokSetInterfaceLevel(112);
  TarvokLogClear();
  EXPECT_EQ(Start(), 0);
  EXPECT_TRUE(CallsAre(PluginCalls(), kFittingStart));
}

// A start while running finds the hook in place: no table lookup for it, but
// the notice and both callbacks again.
TEST_F(StartStopTest, StartWhileRunningRunsTheNoticeAndAddsTheCallbacksAgain) {
  ASSERT_EQ(Start(), 0);
  TarvokLogClear();
  EXPECT_EQ(Start(), 0);
  EXPECT_TRUE(CallsAre(PluginCalls(), kStartWhileRunning));
}

struct RequestCase {
  int32_t request;
  int32_t ordinal;  // what the request shows
};

TEST_F(StartStopTest, Entry30008ShowsTheReportForNonZeroAndTheNoticeForZero) {
  const RequestCase cases[] = {
      {1, kHostMessageF}, {-1, kHostMessageF}, {0x10000, kHostMessageF}, {2, kHostMessageF}, {0, kHostProfileValue},
  };
  for (const RequestCase &c : cases) {
    SCOPED_TRACE(testing::Message() << "request " << c.request);
    TarvokLogClear();
    EXPECT_EQ(Entry30008(c.request), 0);
    std::vector<LogEntry> calls = PluginCalls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls[0].call.ordinal, c.ordinal);
  }
}

TEST_F(StartStopTest, Entry30009ChangesNothingWhateverTheHostPasses) {
  ASSERT_EQ(Start(), 0);
  void *runningHandler = SalesHandlerField();
  TarvokLogClear();

  RawCallResult none = CallRaw(reinterpret_cast<const void *>(plugin_.Entry30009()), {});
  RawCallResult three = CallRaw(reinterpret_cast<const void *>(plugin_.Entry30009()), {1, 2, 3});
  EXPECT_EQ(none.bytesLeft, 0);
  EXPECT_EQ(three.bytesLeft, 12) << "the caller removes what it passed";
  EXPECT_TRUE(CallsAre(PluginCalls(), {}));
  EXPECT_EQ(SalesHandlerField(), runningHandler);

  // Still running as before: the stop finds the hook and both callbacks.
  EXPECT_EQ(Stop(), 0);
  EXPECT_TRUE(CallsAre(PluginCalls(), kStopRemovesBoth));
}

struct EntryFormCase {
  const char *name;
  int ordinal;
  std::vector<uint32_t> words;
};

// The host's calls leave its stack as it was: 30001 and 30008 remove their
// own arguments.
TEST_F(StartStopTest, EntryPointsRemoveTheirOwnArguments) {
  const EntryFormCase cases[] = {
      {"30001 start", 30001, {1, 0}},
      {"30001 stop", 30001, {0, 0}},
      {"30008 report", 30008, {1}},
  };
  for (const EntryFormCase &c : cases) {
    SCOPED_TRACE(c.name);
    const void *entry = reinterpret_cast<const void *>(GetProcAddress(plugin_.module(), MAKEINTRESOURCEA(c.ordinal)));
    RawCallResult r = CallRaw(entry, c.words);
    EXPECT_EQ(r.bytesLeft, 0);
    EXPECT_EQ(r.eax, 0u);
  }
}

}  // namespace
