// The fetch command (0x4300) on the sales-documents screen: the question on
// a reserved invoice, the host's own fetch with the dialogs pre-filled, and
// after a confirmed dialog 350 the blanking of the reserved record and the
// refresh of the list.
#include <cstring>

#include "wz_fixture.h"

namespace {

using FetchTest = WzImportTest;

// A fetch that ends without a confirmed dialog 350: the command reaches the
// host once as it was given, and nothing is blanked or refreshed.
struct UnconfirmedFetch {
  const char *name;
  bool onReservedInvoice;  // else an invoice with lines
  int32_t messageAnswer;   // kNoAnswer: none queued
  int32_t dialog350Answer;
  int32_t hostResult;
  enum { kNotAsked, kAskedOnce, kQuestionNotChecked } question;
  bool callbacksIdle;  // else only no code sent
};
constexpr int32_t kNoAnswer = -1;

void PrintTo(const UnconfirmedFetch &c, std::ostream *out) { *out << c.name; }

const UnconfirmedFetch kUnconfirmedFetches[] = {
    // The host's user confirms dialog 350 all the same.
    {"InvoiceWithLinesNoQuestion", false, kNoAnswer, kNoAnswer, 0x1234, UnconfirmedFetch::kNotAsked, true},
    {"EmptyInvoiceAnsweredNoAsksOnce", true, TARVOK_ANSWER_NO, kNoAnswer, 0x2345, UnconfirmedFetch::kAskedOnce, true},
    {"YesWithDialog350Declined", true, TARVOK_ANSWER_YES, 0, 0x3456, UnconfirmedFetch::kQuestionNotChecked, false},
};

class UnconfirmedFetchTest : public WzImportTest, public ::testing::WithParamInterface<UnconfirmedFetch> {};

TEST_P(UnconfirmedFetchTest, PassesOnUnchangedAndChangesNoRecord) {
  const UnconfirmedFetch &c = GetParam();
  PutCursorOn(c.onReservedInvoice ? ReservedInvoice() : InvoiceWithLines());
  const std::vector<Record> before = SalesFile();
  if (c.messageAnswer != kNoAnswer) TarvokQueueMessageAnswer(c.messageAnswer);
  if (c.dialog350Answer != kNoAnswer) TarvokQueueDialog350Answer(c.dialog350Answer);
  TarvokSetHandlerResult(c.hostResult);

  EXPECT_EQ(GiveCommand(TARVOK_COMMAND_FETCH_WZ), c.hostResult) << c.name;

  EXPECT_TRUE(PassedOnOnceUnchanged()) << c.name;
  if (c.question == UnconfirmedFetch::kNotAsked) {
    EXPECT_EQ(CountOf(PluginCalls(), kHostMessage), 0) << c.name << ": no question";
  }
  // Both double blanks belong to the text.
  if (c.question == UnconfirmedFetch::kAskedOnce) {
    EXPECT_TRUE(CallsAre(EntriesOf(kHostMessage), {Message(kQuestionCaption, kFetchQuestion, 5)})) << c.name;
  }
  EXPECT_EQ(CountOf(PluginCalls(), kHostSendCode), 0) << c.name << ": no code sent";
  if (c.callbacksIdle) {
    EXPECT_EQ(CountOf(PluginCalls(), kHostDialogFieldText), 0) << c.name << ": the callbacks filled a field";
  }
  EXPECT_TRUE(CallsAre(PluginCallsAfterHostHandler(), {})) << c.name << ": no blanking, no refresh";
  EXPECT_EQ(SalesFile(), before) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, UnconfirmedFetchTest, ::testing::ValuesIn(kUnconfirmedFetches),
                         [](const ::testing::TestParamInfo<UnconfirmedFetch> &info) { return info.param.name; });

// Reads from the end of the list down to the reserved record, its blanking,
// then the refresh with the count that the reload left.
TEST_F(FetchTest, ConfirmedFetchBlanksReservedRecordThenRefreshesInOrder) {
  const int32_t reserved = ReservedInvoice();
  const int32_t count = TarvokListCount();
  const int32_t reservedId = TarvokValueAt<int32_t>(ListRecord(reserved), TARVOK_SALES_DOCUMENT_ID);
  PutCursorOn(reserved);
  const std::vector<Record> before = SalesFile();
  TarvokQueueMessageAnswer(TARVOK_ANSWER_YES);
  // No WZ note chosen, so the host makes no document: the blanking is the
  // only change.
  TarvokQueueDialog1227Answer(nullptr, 0);
  TarvokSetHandlerResult(0x4567);
  // A list value unlike the count, so that it is seen to reach HostSetListInfo.
  TarvokForceResult(kHostListInfo, 0, 0x51A7);

  EXPECT_EQ(GiveCommand(TARVOK_COMMAND_FETCH_WZ), 0x4567);

  TarvokCommandArgs args = Args();
  const uint32_t handle = static_cast<uint32_t>(*args.listHandleRef);
  std::vector<ExpectedCall> expected;
  for (int32_t p = count - 1; p >= reserved; --p)
    expected.push_back({kHostReadRecord, {handle, p, args.table, 0, args.stream}, kAny, 1});
  expected.push_back({kHostWriteRecord, {handle, reserved, args.table, 0, args.stream}, kAny, kAny, {},
                      {{TARVOK_ROLE_ARG(3), std::string(TARVOK_SALES_RECORD, '\0')}}});
  // The blank record drops out of the reloaded list.
  for (const ExpectedCall &call : RefreshSequence(args, count - 1)) expected.push_back(call);
  Bindings names{{"list info", 0x51A7}};
  EXPECT_TRUE(CallsAre(PluginCallsAfterHostHandler(), expected, &names));

  const std::vector<Record> after = SalesFile();
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < before.size(); ++i) {
    if (TarvokValueAt<int32_t>(before[i], TARVOK_SALES_DOCUMENT_ID) == reservedId)
      EXPECT_TRUE(IsBlank(after[i])) << "file record " << i << " is the reserved invoice";
    else
      EXPECT_EQ(after[i], before[i]) << "file record " << i;
  }
}

// A record text longer than its field reaches the dialog field cut at the
// field's room; the host's field buffers end at a page that faults when
// touched past their end.
TEST_F(FetchTest, OverlongRecordTextsAreCutAtTheirFieldsInTheDialogs) {
  const int32_t reserved = ReservedInvoice();
  PutCursorOn(reserved);
  Record image = ListRecord(reserved);
  SetText(&image, TARVOK_SALES_NUMBER, "ABCDEFGHIJKLMNOPQRST");
  SetText(&image, TARVOK_SALES_CUSTOMER, "abcdefghijklmnopqrst");
  // Nine characters fill the issue date's field up to the sale date's, so
  // the text read from 221 runs on into the one at 230.
  memcpy(image.data() + TARVOK_SALES_ISSUE_DATE, "123456789", TARVOK_SALES_DATE_WIDTH);
  SetText(&image, TARVOK_SALES_SALE_DATE, "UVWXYZuvwxy");
  ShowInPlaceOfCursorRecord(image);
  TarvokQueueMessageAnswer(TARVOK_ANSWER_YES);
  TarvokQueueDialog1227Answer(nullptr, 0);

  GiveCommand(TARVOK_COMMAND_FETCH_WZ);

  EXPECT_TRUE(CallsAre(EntriesOf(TARVOK_EVENT_EXCEPTION), {})) << "a callback wrote past a field";
  struct Field {
    int32_t id;
    std::string bytes;  // the whole buffer
  };
  const Field fields[] = {
      {TARVOK_FIELD_NUMBER, std::string("ABCDEFGHIJKLMNOP", TARVOK_FIELD_NUMBER_WIDTH)},
      {TARVOK_FIELD_CUSTOMER, std::string("abcdefghijklmnop", TARVOK_FIELD_CUSTOMER_WIDTH)},
      {TARVOK_FIELD_ISSUE_DATE, std::string("12345678", TARVOK_FIELD_DATE_WIDTH)},
      {TARVOK_FIELD_SALE_DATE, std::string("UVWXYZuv", TARVOK_FIELD_DATE_WIDTH)},
  };
  for (const Field &field : fields) {
    const char *buffer = TarvokDialogField(field.id);
    ASSERT_NE(buffer, nullptr) << std::hex << field.id;
    EXPECT_EQ(std::string(buffer, field.bytes.size()), field.bytes) << std::hex << field.id;
  }
}

// ---- the completion's search ------------------------------------------------

struct SearchOutcome {
  std::vector<int32_t> reads;  // list positions, in order
  bool lastReadFails = false;
  int32_t blankedPosition = -1;
  int32_t countAfterReload = 0;
  int32_t blankedFileRecord = -1;
};

class CompletionSearchTest;

struct SearchCase {
  const char *name;
  // Arranges the case with the cursor on the reserved invoice.
  SearchOutcome (*arrange)(CompletionSearchTest &test, int32_t reserved);
};

// How ctest and a failure name the case.
void PrintTo(const SearchCase &c, std::ostream *out) { *out << c.name; }

class CompletionSearchTest : public WzImportTest, public ::testing::WithParamInterface<SearchCase> {
 public:
  using WzImportTest::Args;
  using WzImportTest::DefaultAnswer;
  using WzImportTest::SalesBuffer;
  using WzImportTest::SetPrompter;
  using WzImportTest::ShowInPlaceOfCursorRecord;
};

std::vector<int32_t> Downwards(int32_t from, int32_t to) {
  std::vector<int32_t> positions;
  for (int32_t p = from; p >= to; --p) positions.push_back(p);
  return positions;
}

// The sales-file record of the document listed at a position.
int32_t FileRecordOf(int32_t position) {
  const int32_t documentId = TarvokValueAt<int32_t>(ListRecord(position), TARVOK_SALES_DOCUMENT_ID);
  const std::vector<Record> file = SalesFile();
  for (size_t i = 0; i < file.size(); ++i)
    if (TarvokValueAt<int32_t>(file[i], TARVOK_SALES_DOCUMENT_ID) == documentId) return static_cast<int32_t>(i);
  return -1;
}

// The cursor's record carries keys that no record of the file has together.
SearchOutcome ShowWithKeys(CompletionSearchTest &test, int32_t reserved, int32_t customerNumber, int32_t documentId) {
  Record image = ListRecord(reserved);
  TarvokSetValueAt<int32_t>(&image, TARVOK_SALES_CUSTOMER_NO, customerNumber);
  TarvokSetValueAt<int32_t>(&image, TARVOK_SALES_DOCUMENT_ID, documentId);
  test.ShowInPlaceOfCursorRecord(image);
  const int32_t count = TarvokListCount();
  return {Downwards(count - 1, 0), false, -1, count};
}

const SearchCase kSearchCases[] = {
    {"OnlyCustomerKeyMatchesNothingBlanked",
     [](CompletionSearchTest &test, int32_t reserved) {
       // A document id that no record has; its line file is made empty.
       return ShowWithKeys(test, reserved, TarvokValueAt<int32_t>(ListRecord(reserved), TARVOK_SALES_CUSTOMER_NO), 999);
     }},
    {"OnlyDocumentIdMatchesNothingBlanked",
     [](CompletionSearchTest &test, int32_t reserved) {
       return ShowWithKeys(test, reserved, 9999, TarvokValueAt<int32_t>(ListRecord(reserved), TARVOK_SALES_DOCUMENT_ID));
     }},
    {"FailedReadEndsSearchWithoutComparing",
     [](CompletionSearchTest &test, int32_t reserved) {
       const Record match = ListRecord(reserved);
       test.SetPrompter([&test, match](TarvokQuestion &q) {
         // While the host's fetch runs: the record buffer already holds the
         // reserved record, and the search's first read fails.
         if (q.kind == TARVOK_ASK_DIALOG350) {
           memcpy(test.SalesBuffer(), match.data(), match.size());
           TarvokForceResult(kHostReadRecord, 0, 0);
         }
         return CompletionSearchTest::DefaultAnswer(q);
       });
       const int32_t count = TarvokListCount();
       return SearchOutcome{{count - 1}, true, -1, count};
     }},
    {"ListEmptiedDuringHostFetchReadsNothing",
     [](CompletionSearchTest &test, int32_t) {
       test.SetPrompter([&test](TarvokQuestion &q) {
         if (q.kind == TARVOK_ASK_DIALOG350) *test.Args().rowCount = 0;
         return CompletionSearchTest::DefaultAnswer(q);
       });
       return SearchOutcome{{}, false, -1, TarvokListCount()};
     }},
    {"ListHandleChangedDuringHostFetchNewOneUsed",
     [](CompletionSearchTest &test, int32_t reserved) {
       test.SetPrompter([&test](TarvokQuestion &q) {
         if (q.kind == TARVOK_ASK_DIALOG350) *test.Args().listHandleRef += 0x100;
         return CompletionSearchTest::DefaultAnswer(q);
       });
       const int32_t count = TarvokListCount();
       return SearchOutcome{Downwards(count - 1, reserved), false, reserved, count - 1, FileRecordOf(reserved)};
     }},
    {"TwoRecordsWithBothKeysOnlyLaterBlanked",
     [](CompletionSearchTest &, int32_t reserved) {
       // A second record with both keys, listed right after the reserved one.
       Record twin = ListRecord(reserved);
       SetText(&twin, TARVOK_SALES_NUMBER, TarvokTextAt(twin, TARVOK_SALES_NUMBER, TARVOK_SALES_NUMBER_WIDTH) + "A");
       const int32_t fileRecord = TarvokFileRecordCount();
       EXPECT_EQ(TarvokWriteFileRecord(fileRecord, twin.data()), 0);
       EXPECT_EQ(ListRecord(reserved + 1), twin) << "the twin is not listed after the reserved invoice";
       EXPECT_EQ(TarvokSetCursor(reserved), 0);
       const int32_t count = TarvokListCount();
       return SearchOutcome{Downwards(count - 1, reserved + 1), false, reserved + 1, count - 1, fileRecord};
     }},
};

TEST_P(CompletionSearchTest, RefreshRunsWhateverTheSearchFound) {
  const int32_t reserved = ReservedInvoice();
  PutCursorOn(reserved);
  const SearchOutcome outcome = GetParam().arrange(*this, reserved);
  const std::vector<Record> before = SalesFile();
  TarvokQueueMessageAnswer(TARVOK_ANSWER_YES);
  TarvokQueueDialog1227Answer(nullptr, 0);
  TarvokSetHandlerResult(0x5678);

  EXPECT_EQ(GiveCommand(TARVOK_COMMAND_FETCH_WZ), 0x5678);

  TarvokCommandArgs args = Args();
  const uint32_t handle = static_cast<uint32_t>(*args.listHandleRef);
  std::vector<ExpectedCall> expected;
  for (size_t i = 0; i < outcome.reads.size(); ++i) {
    bool fails = outcome.lastReadFails && i + 1 == outcome.reads.size();
    expected.push_back({kHostReadRecord, {handle, outcome.reads[i], args.table, 0, args.stream}, kAny, fails ? 0 : 1});
  }
  if (outcome.blankedPosition >= 0)
    expected.push_back({kHostWriteRecord, {handle, outcome.blankedPosition, args.table, 0, args.stream}, kAny, kAny,
                        {}, {{TARVOK_ROLE_ARG(3), std::string(TARVOK_SALES_RECORD, '\0')}}});
  for (const ExpectedCall &call : RefreshSequence(args, outcome.countAfterReload)) expected.push_back(call);
  EXPECT_TRUE(CallsAre(PluginCallsAfterHostHandler(), expected));

  const std::vector<Record> after = SalesFile();
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < before.size(); ++i) {
    if (static_cast<int32_t>(i) == outcome.blankedFileRecord)
      EXPECT_TRUE(IsBlank(after[i])) << "file record " << i << " should be blank";
    else
      EXPECT_EQ(after[i], before[i]) << "file record " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, CompletionSearchTest, ::testing::ValuesIn(kSearchCases),
                         [](const ::testing::TestParamInfo<SearchCase> &info) { return info.param.name; });

}  // namespace
