// The entry points and the start and stop sequences, as a host sees them.
#include <windows.h>

#include <cstring>

#include "lifecycle_fixture.h"
#include "raw_call.h"

namespace {

using StartStopTest = LifecycleTest;

const std::vector<ExpectedText> kPytaj = {
    {TARVOK_ROLE_ARG(1), "Merokast"}, {TARVOK_ROLE_ARG(2), "Pytaj"}, {TARVOK_ROLE_ARG(3), "%d"}};

// A fitting host with no "Pytaj" stored; the user changes nothing in the notice.
const std::vector<ExpectedCall> kFittingStart = {
    {kHostInterfaceVersion},
    {kHostGetTable, {44}},  // the layout check
    {kHostGetTable, {45}},
    {kHostGetTable, {62}},
    {kHostGetTable, {44}},  // the hook's own look at the table
    {kHostProfileValue, {Low16(kProfileRead)}, kPytaj},
    {kHostRunDialog, {kNoticeDialog, Any(), 0}, {{TARVOK_ROLE_ARG(3), NoticeText()}}},
    {kHostProfileValue, {Low16(kProfileWrite)}, kPytaj, {0}},
    {kHostAddDialogHandler, {350}},
    {kHostAddDialogHandler, {1227}},
};

// A start while running finds the hook in place and does not look for it.
const std::vector<ExpectedCall> kStartWhileRunning = {
    {kHostInterfaceVersion},
    {kHostGetTable, {44}},
    {kHostGetTable, {45}},
    {kHostGetTable, {62}},
    {kHostProfileValue, {Low16(kProfileRead)}, kPytaj},
    {kHostRunDialog, {kNoticeDialog, Any(), 0}, {{TARVOK_ROLE_ARG(3), NoticeText()}}},
    {kHostProfileValue, {Low16(kProfileWrite)}, kPytaj, {0}},
    {kHostAddDialogHandler, {350}},
    {kHostAddDialogHandler, {1227}},
};

const std::vector<ExpectedCall> kStopRemovesBoth = {
    {kHostRemoveDialogHandler, {350}},
    {kHostRemoveDialogHandler, {1227}},
};

TEST_F(StartStopTest, FittingHostStartsWithTheCallsInOrder) {
  EXPECT_EQ(Start(), 0);
  EXPECT_TRUE(CallsAre(HostCalls(), kFittingStart));
  // The callbacks the host keeps are the ones just added.
  EXPECT_NE(TarvokDialogHandler(350), nullptr);
  EXPECT_NE(TarvokDialogHandler(1227), nullptr);
  EXPECT_NE(TarvokDialogHandler(350), TarvokDialogHandler(1227));
}

TEST_F(StartStopTest, OtherInterfaceLevelsRefuseAfterTheLevelTestAlone) {
  for (int32_t level : {111, 113, 0, -112, 112 + 0x10000}) {
    SCOPED_TRACE(testing::Message() << "level " << level);
    TarvokReset();
    TarvokSetInterfaceLevel(level);
    ASSERT_NO_FATAL_FAILURE(Reload());
    void *hostHandler = SalesHandlerField();

    EXPECT_EQ(Start(), -1);
    EXPECT_TRUE(CallsAre(HostCalls(), {{kHostInterfaceVersion}}));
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
  EXPECT_TRUE(CallsAre(HostCalls(), {{kHostMessageF, {}, {{TARVOK_ROLE_ARG(0), "STOP!!!"}, {TARVOK_ROLE_ARG(1), VersionsFormat()}}}}));
}

struct DescriptionCase {
  const char *name;
  int32_t level;
  bool uwagiPresent;
  int32_t startResult;
};

TEST_F(StartStopTest, DescriptionIsCopiedAlsoWhenTheStartIsRefused) {
  const DescriptionCase cases[] = {
      {"fitting host", 112, true, 0},
      {"level 111", 111, true, -1},
      {"no uwagi table", 112, false, -1},
  };
  for (const DescriptionCase &c : cases) {
    SCOPED_TRACE(c.name);
    TarvokReset();
    TarvokSetInterfaceLevel(c.level);
    TarvokSetTable(62, c.uwagiPresent, TARVOK_REMARK_RECORD);
    ASSERT_NO_FATAL_FAILURE(Reload());
    char buffer[100];
    memset(buffer, 0xCC, sizeof buffer);

    EXPECT_EQ(Start(buffer), c.startResult);
    EXPECT_EQ(std::string(buffer, 67), Description() + '\0') << Escaped(std::string(buffer, 67));
    for (size_t i = 67; i < sizeof buffer; ++i) ASSERT_EQ(static_cast<uint8_t>(buffer[i]), 0xCC) << "byte " << i;
  }
}

TEST_F(StartStopTest, NullDescriptionBufferStartsWithoutCopying) {
  EXPECT_EQ(Start(nullptr), 0);
  EXPECT_TRUE(CallsAre(HostCalls(), kFittingStart));
}

// The translator setter the plug-in and the host share in msvcrt.dll.
using Translator = void(__cdecl *)(unsigned, EXCEPTION_POINTERS *);
Translator SwapTranslator(Translator next) {
  using SetTranslator = Translator(__cdecl *)(Translator);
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
    TarvokReset();
    TarvokSetInterfaceLevel(level);
    ASSERT_NO_FATAL_FAILURE(Reload());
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
  EXPECT_TRUE(CallsAre(HostCalls(), kStopRemovesBoth));
  EXPECT_EQ(TarvokDialogHandler(350), nullptr);
  EXPECT_EQ(TarvokDialogHandler(1227), nullptr);
  for (char byte : buffer) EXPECT_EQ(static_cast<uint8_t>(byte), 0xCC);
}

struct AddResultCase {
  const char *name;
  int32_t result350;
  int32_t result1227;
  std::vector<ExpectedCall> removed;
};

// Only a handler the host said it added is removed; any non-zero 32-bit
// result says so.
TEST_F(StartStopTest, StopRemovesOnlyTheCallbacksTheHostAdded) {
  const AddResultCase cases[] = {
      {"both added", 1, 1, kStopRemovesBoth},
      {"1227 only", 0, 1, {{kHostRemoveDialogHandler, {1227}}}},
      {"350 only", 1, 0, {{kHostRemoveDialogHandler, {350}}}},
      {"neither", 0, 0, {}},
      {"results with only the upper half set", 0x10000, -0x10000, kStopRemovesBoth},
  };
  for (const AddResultCase &c : cases) {
    SCOPED_TRACE(c.name);
    TarvokReset();
    TarvokSetDialogHandlerResult(350, c.result350);
    TarvokSetDialogHandlerResult(1227, c.result1227);
    ASSERT_NO_FATAL_FAILURE(Reload());

    EXPECT_EQ(Start(), 0) << "the results of adding do not decide the start";
    TarvokLogClear();
    EXPECT_EQ(Stop(), 0);
    EXPECT_TRUE(CallsAre(HostCalls(), c.removed));
  }
}

TEST_F(StartStopTest, TwoStopsAfterOneStartRemoveBothCallbacksTwice) {
  ASSERT_EQ(Start(), 0);
  TarvokLogClear();
  EXPECT_EQ(Stop(), 0);
  EXPECT_EQ(Stop(), 0);
  EXPECT_TRUE(CallsAre(HostCalls(), {{kHostRemoveDialogHandler, {350}},
                                     {kHostRemoveDialogHandler, {1227}},
                                     {kHostRemoveDialogHandler, {350}},
                                     {kHostRemoveDialogHandler, {1227}}}));
}

struct NotRunningCase {
  const char *name;
  int32_t level;
  bool uwagiPresent;
  bool emptyHandler;
  bool started;
};

// Nothing was handed to the host, so a stop has nothing to take back.
TEST_F(StartStopTest, StopWhileNotRunningCallsNothingOfTheHost) {
  const NotRunningCase cases[] = {
      {"never started", 112, true, false, false},
      {"refused by the level", 111, true, false, true},
      {"refused by the layout check", 112, false, false, true},
      {"refused at the hook", 112, true, true, true},
  };
  for (const NotRunningCase &c : cases) {
    SCOPED_TRACE(c.name);
    TarvokReset();
    TarvokSetInterfaceLevel(c.level);
    TarvokSetTable(62, c.uwagiPresent, TARVOK_REMARK_RECORD);
    if (c.emptyHandler) SetSalesHandlerField(nullptr);
    ASSERT_NO_FATAL_FAILURE(Reload());
    void *handler = SalesHandlerField();
    if (c.started) {
      ASSERT_EQ(Start(), -1);
    }
    TarvokLogClear();

    EXPECT_EQ(Stop(), 0);
    EXPECT_TRUE(CallsAre(HostCalls(), {}));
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
  EXPECT_TRUE(CallsAre(HostCalls(), kFittingStart));
}

// A start while running finds the hook in place: no table lookup for it, but
// the notice and both callbacks again.
TEST_F(StartStopTest, StartWhileRunningRunsTheNoticeAndAddsTheCallbacksAgain) {
  ASSERT_EQ(Start(), 0);
  TarvokLogClear();
  EXPECT_EQ(Start(), 0);
  EXPECT_TRUE(CallsAre(HostCalls(), kStartWhileRunning));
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
    std::vector<LoggedCall> calls = HostCalls();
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
  EXPECT_TRUE(CallsAre(HostCalls(), {}));
  EXPECT_EQ(SalesHandlerField(), runningHandler);

  // Still running as before: the stop finds the hook and both callbacks.
  EXPECT_EQ(Stop(), 0);
  EXPECT_TRUE(CallsAre(HostCalls(), kStopRemovesBoth));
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
