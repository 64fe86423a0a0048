// Commands the plug-in does not act on, and its two commands when the cursor
// stands on no document, reach the host's own handler as the host gave them:
// once, all eleven values unchanged, and its result comes back.  Where the
// cursor stands is worked out from the table's three list positions.
#include "wz_fixture.h"

namespace {

using PassThroughTest = WzImportTest;

struct OtherCommand {
  const char *what;
  int32_t command;
  int32_t subcode;
};

// The command is a full 32-bit value: only the subcode is a 16-bit one.
const OtherCommand kOtherCommands[] = {
    {"command 1", 1, 0},
    {"command 13 with subcode 36", TARVOK_COMMAND_DOCUMENT, 36},
    {"command 12 with subcode 35", 12, TARVOK_SUBCODE_REMARK},
    {"command 0x4301", 0x4301, 0},
    {"command 0x1000D, 13 in its low half only, with subcode 35", 0x1000D, TARVOK_SUBCODE_REMARK},
    {"command 0x14300, 0x4300 in its low half only", 0x14300, 0},
};

TEST_F(PassThroughTest, OtherCommandReachesHostHandlerOnceWithElevenValuesUnchangedAndItsResult) {
  int32_t hostResult = 0x5A000000;
  for (const OtherCommand &c : kOtherCommands) {
    SCOPED_TRACE(c.what);
    TarvokLogClear();
    TarvokSetHandlerResult(++hostResult);
    EXPECT_EQ(GiveCommand(c.command, c.subcode), hostResult);
    EXPECT_TRUE(PassedOnOnceUnchanged());
    // The 16-bit slots carried the host's upper half all the way.
    std::vector<LogEntry> runs = EntriesOf(TARVOK_EVENT_HOST_HANDLER);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].call.args[1] >> 16, kUpperHalfGarbage) << "context";
    EXPECT_EQ(runs[0].call.args[9] >> 16, kUpperHalfGarbage) << "subcode";
    EXPECT_TRUE(CallsAre(PluginCallsButRemarksLookup(), {})) << "no dialog, no message, no record";
  }
}

TEST_F(PassThroughTest, CursorOnNoDocumentPassesBothCommandsOnUnchanged) {
  const int32_t count = TarvokListCount();
  const int32_t reserved = ReservedInvoice();
  struct Case {
    const char *what;
    int32_t command;
    int32_t subcode;
    int32_t firstShown;  // with the cursor in the list's top row unless offTop
    bool offTop;
    bool nullEntry;
  };
  const Case cases[] = {
      {"fetch, index -1", TARVOK_COMMAND_FETCH_WZ, 0, 0, true, false},
      {"fetch, index = count", TARVOK_COMMAND_FETCH_WZ, 0, count, false, false},
      {"fetch, null entry", TARVOK_COMMAND_FETCH_WZ, 0, reserved, false, true},
      {"remark, index -1", TARVOK_COMMAND_DOCUMENT, TARVOK_SUBCODE_REMARK, 0, true, false},
      {"remark, index = count", TARVOK_COMMAND_DOCUMENT, TARVOK_SUBCODE_REMARK, count, false, false},
      {"remark, null entry", TARVOK_COMMAND_DOCUMENT, TARVOK_SUBCODE_REMARK, DocumentWithRemark(), false, true},
  };
  const std::vector<Record> before = SalesFile();
  int32_t hostResult = 0x6B000000;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    TarvokLogClear();
    TarvokSetHandlerResult(++hostResult);
    // The cursor's entry is rows[firstShown + cursorRow - screenTop]; the
    // host's rows array ends at a page that faults, so rows[count] is seen.
    const int32_t screenTop = 3;
    SetListPositions(screenTop, c.firstShown, c.offTop ? screenTop - 1 : screenTop);
    uint8_t **rows = Args().rows;
    uint8_t *saved = c.nullEntry ? rows[c.firstShown] : nullptr;
    if (c.nullEntry) rows[c.firstShown] = nullptr;

    EXPECT_EQ(GiveCommand(c.command, c.subcode), hostResult);
    EXPECT_TRUE(PassedOnOnceUnchanged());
    EXPECT_TRUE(CallsAre(PluginCallsButRemarksLookup(), {})) << "no question, no line file, no remark";

    if (c.nullEntry) rows[c.firstShown] = saved;
  }
  EXPECT_EQ(SalesFile(), before);
}

// All three positions count, and none is zero: the entry is 84 + 88 - 80.
TEST_F(PassThroughTest, CommandsActOnEntryAtFirstShownPlusCursorRowLessScreenTop) {
  struct Case {
    const char *what;
    int32_t command;
    int32_t subcode;
    int32_t position;
    int32_t ordinal;  // the call that names the cursor's document
    int argument;     // and where
  };
  const Case cases[] = {
      {"fetch: the lines looked for", TARVOK_COMMAND_FETCH_WZ, 0, ReservedInvoice(), kHostLineFileName, 3},
      {"remark: the remark loaded", TARVOK_COMMAND_DOCUMENT, TARVOK_SUBCODE_REMARK, DocumentWithRemark(),
       kHostRemarksLoad, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_GE(c.position, 1);
    TarvokLogClear();
    SetListPositions(10, c.position - 1, 11);
    TarvokQueueMessageAnswer(TARVOK_ANSWER_NO);
    TarvokQueueTemplateAnswer(2, nullptr);

    GiveCommand(c.command, c.subcode);

    std::vector<LogEntry> calls = EntriesOf(c.ordinal);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(static_cast<int32_t>(calls[0].call.args[c.argument]),
              TarvokValueAt<int32_t>(ListRecord(c.position), TARVOK_SALES_DOCUMENT_ID));
  }
}

}  // namespace
