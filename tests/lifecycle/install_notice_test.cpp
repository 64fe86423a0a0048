// The installation notice: shown in the host's dialog 1668 until a showing
// ends with the switch set, the switch kept as "Pytaj" in the section
// "Merokast" of the host's profile store, a real file.
#include <windows.h>

#include <vector>

#include "lifecycle_fixture.h"

namespace {

using InstallNoticeTest = LifecycleTest;

constexpr int32_t kNoticeRequest = 0;
constexpr int16_t kLeftAsItWas = 0x7EEE;  // no answer queued: the dialog leaves the switch

ExpectedCall Read() {
  return {kHostProfileValue,
          {Low16(kProfileRead)},
          kAny,
          kAny,
          {},
          {{TARVOK_ROLE_ARG(1), kProfileSection}, {TARVOK_ROLE_ARG(2), kProfileKey}, {TARVOK_ROLE_ARG(3), kProfileFormat}}};
}

// The dialog sees the switch at 0, whatever the read did.
ExpectedCall Dialog() { return {kHostRunDialog, {kNoticeDialog, kAny, 0}, kAny, kAny, {0}, {{TARVOK_ROLE_ARG(3), NoticeText()}}}; }

// The switch as the dialog left it, widened with its sign.
ExpectedCall Write(int16_t value) {
  return {kHostProfileValue,
          {Low16(kProfileWrite)},
          kAny,
          kAny,
          {static_cast<uint32_t>(static_cast<int32_t>(value))},
          {{TARVOK_ROLE_ARG(1), kProfileSection}, {TARVOK_ROLE_ARG(2), kProfileKey}, {TARVOK_ROLE_ARG(3), kProfileFormat}}};
}

struct NoticeCase {
  const char *name;
  const char *stored;  // "Pytaj" before; nullptr: no entry
  int16_t userSets;    // the switch as the user leaves the dialog
  bool shown;
  const char *storedAfter;
};

TEST_F(InstallNoticeTest, StoredSwitchDecidesWhetherTheNoticeShows) {
  const NoticeCase cases[] = {
      {"no Pytaj, the user changes nothing", nullptr, kLeftAsItWas, true, "0"},
      {"no Pytaj, the user turns it off", nullptr, 1, true, "1"},
      {"stored 0, the user changes nothing", "0", kLeftAsItWas, true, "0"},
      {"stored 0, the user turns it off", "0", 1, true, "1"},
      {"stored 1", "1", kLeftAsItWas, false, "1"},
      {"stored -1", "-1", kLeftAsItWas, false, "-1"},
      {"the user leaves -1: stored with its sign", nullptr, -1, true, "-1"},
      {"the user leaves 0x8000: stored with its sign", nullptr, static_cast<int16_t>(0x8000), true, "-32768"},
  };
  for (const NoticeCase &c : cases) {
    SCOPED_TRACE(c.name);
    TarvokReset();
    DeleteFileA(profileFile().c_str());
    if (c.stored) {
      ASSERT_NO_FATAL_FAILURE(StoreSwitch(c.stored));
    }
    if (c.userSets != kLeftAsItWas) TarvokQueueNoticeAnswer(c.userSets);

    EXPECT_EQ(Entry30008(kNoticeRequest), 0);
    int16_t left = c.userSets == kLeftAsItWas ? 0 : c.userSets;
    std::vector<ExpectedCall> expected = {Read()};
    if (c.shown) expected = {Read(), Dialog(), Write(left)};
    EXPECT_TRUE(CallsAre(PluginCalls(), expected));
    EXPECT_EQ(StoredSwitch(), c.storedAfter);
  }
}

// The dialog is handed the very variable the read filled, so that what the
// user leaves in it is what gets written.
TEST_F(InstallNoticeTest, DialogGetsTheSwitchTheReadFilled) {
  ASSERT_EQ(Entry30008(kNoticeRequest), 0);
  std::vector<LogEntry> calls = PluginCalls();
  ASSERT_TRUE(CallsAre(calls, {Read(), Dialog(), Write(0)}));
  ASSERT_GE(calls[0].call.extraCount, 1);
  EXPECT_EQ(calls[0].call.extra[0], calls[1].call.args[1]) << "the read's variable is not the dialog's switch";
}

struct ReadResultCase {
  const char *name;
  const char *stored;
  uint32_t readResult;  // what the host answers after filling the switch
  bool shown;
};

// Only the low 16 bits of the host's answer count: 0 means done.
TEST_F(InstallNoticeTest, ReadReportedAsNotDoneCountsAsZeroWhateverItFilled) {
  const ReadResultCase cases[] = {
      {"stored 1, read answers 1", "1", 1, true},
      {"stored 5, read answers -1", "5", 0xFFFFFFFFu, true},
      {"stored 1, read answers 0x10000 (done)", "1", 0x10000, false},
      {"stored 1, read answers 0x10001", "1", 0x10001, true},
  };
  for (const ReadResultCase &c : cases) {
    SCOPED_TRACE(c.name);
    TarvokReset();
    DeleteFileA(profileFile().c_str());
    ASSERT_NO_FATAL_FAILURE(StoreSwitch(c.stored));
    TarvokSetProfileReadAnswer(0, c.readResult);

    EXPECT_EQ(Entry30008(kNoticeRequest), 0);
    if (c.shown) {
      EXPECT_TRUE(CallsAre(PluginCalls(), {Read(), Dialog(), Write(0)}));
      EXPECT_EQ(StoredSwitch(), "0");
    } else {
      EXPECT_TRUE(CallsAre(PluginCalls(), {Read()}));
      EXPECT_EQ(StoredSwitch(), c.stored);
    }
  }
}

TEST_F(InstallNoticeTest, SwitchTurnedOffLastsIntoTheNextLoadThroughTheFile) {
  TarvokQueueNoticeAnswer(1);
  ASSERT_EQ(Entry30008(kNoticeRequest), 0);
  ASSERT_TRUE(CallsAre(PluginCalls(), {Read(), Dialog(), Write(1)}));
  EXPECT_EQ(StoredSwitch(), "1");

  // The next run of the host program: a new plug-in, the same file.
  TarvokReset();
  ASSERT_NO_FATAL_FAILURE(Reload());
  EXPECT_EQ(Start(), 0);
  EXPECT_TRUE(EntriesOf(kHostRunDialog).empty());
  EXPECT_EQ(EntriesOf(kHostProfileValue).size(), 1u) << "one read, no write";
}

TEST_F(InstallNoticeTest, SwitchLeftAtZeroShowsTheNoticeAgainInTheNextLoad) {
  ASSERT_EQ(Entry30008(kNoticeRequest), 0);
  ASSERT_NO_FATAL_FAILURE(Reload());
  EXPECT_EQ(Entry30008(kNoticeRequest), 0);
  EXPECT_TRUE(CallsAre(PluginCalls(), {Read(), Dialog(), Write(0)}));
}

struct TwoMomentsCase {
  const char *name;
  int16_t firstShowingLeaves;
  int dialogsAtStart;
};

// The notice runs on request and again at the start, deciding afresh each time.
TEST_F(InstallNoticeTest, RequestAndStartEachDecideFromTheStoredSwitch) {
  const TwoMomentsCase cases[] = {
      {"switch left at 0: shown at both moments", 0, 1},
      {"switch set at the first showing: the start shows nothing", 1, 0},
  };
  for (const TwoMomentsCase &c : cases) {
    SCOPED_TRACE(c.name);
    TarvokReset();
    DeleteFileA(profileFile().c_str());
    ASSERT_NO_FATAL_FAILURE(Reload());
    TarvokQueueNoticeAnswer(c.firstShowingLeaves);

    ASSERT_EQ(Entry30008(kNoticeRequest), 0);
    EXPECT_EQ(EntriesOf(kHostRunDialog).size(), 1u);
    TarvokLogClear();
    EXPECT_EQ(Start(), 0);
    EXPECT_EQ(EntriesOf(kHostRunDialog).size(), static_cast<size_t>(c.dialogsAtStart));
  }
}

}  // namespace
