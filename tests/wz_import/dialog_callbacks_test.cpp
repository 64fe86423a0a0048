// The callbacks of the host's WZ selection dialogs 350 and 1227: idle until
// a fetch into a reserved invoice is armed, then filling the dialogs from
// the invoice, and a yes in dialog 350 confirming the fetch.
#include <cstring>

#include "standin_describe.h"
#include "wz_fixture.h"

namespace {

constexpr int32_t kFillFields = TARVOK_FILL_FIELDS;
constexpr int32_t kYes = TARVOK_ANSWER_YES;
constexpr int32_t kConfirmedCode = 0x1400;

// What the host proposes in each field before a callback fills it.
constexpr char kProposal[] = "31.12.99";

// The reserved invoice's texts as the cursor's record shows them: all four
// differ, so a text in the wrong field is seen.
const std::string kNumber = "FV/2024/0104";
const std::string kIssueDate = "01.02.24";
const std::string kSaleDate = "03.04.24";
// "KLIENT ŻÓŁWIK"
const std::string kCustomer = "KLIENT \xA1\xA3\x9CWIK";

const std::vector<ExpectedCall> kFill350 = {
    {kHostDialogFieldText, {TARVOK_FIELD_NUMBER}},
    {kHostDialogFieldText, {TARVOK_FIELD_ISSUE_DATE}},
    {kHostDialogFieldText, {TARVOK_FIELD_SALE_DATE}},
};
const std::vector<ExpectedCall> kFill1227 = {{kHostDialogFieldText, {TARVOK_FIELD_CUSTOMER}}};

std::vector<ExpectedCall> Then(std::vector<ExpectedCall> calls, const ExpectedCall &call) {
  calls.push_back(call);
  return calls;
}

// The field's buffer holds the text and its terminator.
::testing::AssertionResult FieldHolds(int32_t fieldId, const std::string &text) {
  const char *buffer = TarvokDialogField(fieldId);
  if (!buffer) return ::testing::AssertionFailure() << "no buffer for field " << std::hex << fieldId;
  if (memcmp(buffer, text.c_str(), text.size() + 1) != 0)
    return ::testing::AssertionFailure() << "field " << std::hex << fieldId << " holds \"" << buffer << "\"";
  return ::testing::AssertionSuccess();
}

class DialogCallbackTest : public WzImportTest {
 protected:
  void SetUp() override {
    WzImportTest::SetUp();
    for (int32_t field : {TARVOK_FIELD_NUMBER, TARVOK_FIELD_ISSUE_DATE, TARVOK_FIELD_SALE_DATE, TARVOK_FIELD_CUSTOMER})
      TarvokPresetField(field, kProposal);
  }

  // The reserved invoice under the cursor, shown with the texts above.
  void ShowReservedInvoice(const std::string &issueDate = kIssueDate) {
    const int32_t reserved = ReservedInvoice();
    PutCursorOn(reserved);
    Record image = ListRecord(reserved);
    SetText(&image, TARVOK_SALES_NUMBER, kNumber);
    SetText(&image, TARVOK_SALES_CUSTOMER, kCustomer);
    SetText(&image, TARVOK_SALES_ISSUE_DATE, issueDate);
    SetText(&image, TARVOK_SALES_SALE_DATE, kSaleDate);
    ShowInPlaceOfCursorRecord(image);
  }

  void ArmWithReservedInvoice(const std::string &issueDate = kIssueDate) {
    ShowReservedInvoice(issueDate);
    ArmFetch();
    TarvokLogClear();
  }

  // The host opens the dialog, calls its callback with the two codes and
  // closes it again; returns the callback's result.
  int32_t CallDialog(int32_t dialogId, int32_t actionCode, int32_t eventCode) {
    int32_t result = -1;
    StandinFault fault{};
    EXPECT_EQ(TarvokCallDialogHandler(dialogId, actionCode, eventCode, &result, &fault), 0u)
        << standin::DescribeFault(fault);
    return result;
  }
};

TEST_F(DialogCallbackTest, IdleCallbacksDoNothingWhateverTheCodes) {
  const int32_t codes[][2] = {{kYes, kFillFields}, {0, kFillFields}, {kYes, 0}};
  for (const auto &code : codes) {
    for (int32_t dialog : {350, 1227}) {
      SCOPED_TRACE("dialog " + std::to_string(dialog) + ", codes " + std::to_string(code[0]) + ", " +
                   std::to_string(code[1]));
      TarvokLogClear();
      EXPECT_EQ(CallDialog(dialog, code[0], code[1]), 0);
      EXPECT_TRUE(CallsAre(PluginCalls(), {}));
    }
  }
  EXPECT_TRUE(FieldHolds(TARVOK_FIELD_NUMBER, kProposal));
  EXPECT_TRUE(FieldHolds(TARVOK_FIELD_CUSTOMER, kProposal));
}

struct FieldText {
  int32_t fieldId;
  std::string text;
};

// One call of an armed callback: the host calls in, the plug-in fills fields
// in order and sends the code after a yes.
struct ArmedCallCase {
  const char *name;
  std::string issueDate;  // as the cursor's record shows it
  int32_t absentField;    // 0: every field has its buffer
  int32_t dialogId;
  int32_t actionCode;
  int32_t eventCode;
  std::vector<ExpectedCall> calls;
  std::vector<FieldText> fields;  // what the fields then hold
};

void PrintTo(const ArmedCallCase &c, std::ostream *out) { *out << c.name; }

const ArmedCallCase kArmedCalls[] = {
    // No code sent without a yes.
    {"Dialog350FillRequestFillsNumberThenIssueDateThenSaleDate", kIssueDate, 0, 350, 0, kFillFields, kFill350,
     {{TARVOK_FIELD_NUMBER, kNumber}, {TARVOK_FIELD_ISSUE_DATE, kIssueDate}, {TARVOK_FIELD_SALE_DATE, kSaleDate}}},
    {"Dialog1227FillRequestFillsCustomer", kIssueDate, 0, 1227, 0, kFillFields, kFill1227,
     {{TARVOK_FIELD_CUSTOMER, kCustomer}}},
    {"YesAndFillRequestInOneCallFillFirstThenSendCode", kIssueDate, 0, 350, kYes, kFillFields,
     Then(kFill350, {kHostSendCode, {kConfirmedCode}}), {}},
    {"EmptyTextEmptiesItsField", "", 0, 350, 0, kFillFields, kFill350,
     {{TARVOK_FIELD_ISSUE_DATE, ""}, {TARVOK_FIELD_NUMBER, kNumber}, {TARVOK_FIELD_SALE_DATE, kSaleDate}}},
    {"FieldWithoutBufferIsSkipped", kIssueDate, TARVOK_FIELD_ISSUE_DATE, 350, 0, kFillFields, kFill350,
     {{TARVOK_FIELD_NUMBER, kNumber}, {TARVOK_FIELD_SALE_DATE, kSaleDate}}},
};

class ArmedCallbackTest : public DialogCallbackTest, public ::testing::WithParamInterface<ArmedCallCase> {};

TEST_P(ArmedCallbackTest, CallsAndFieldsAsTheCodesAsk) {
  const ArmedCallCase &c = GetParam();
  ArmWithReservedInvoice(c.issueDate);
  if (c.absentField) TarvokSetFieldAbsent(c.absentField, 1);

  EXPECT_EQ(CallDialog(c.dialogId, c.actionCode, c.eventCode), 0) << c.name;

  EXPECT_TRUE(CallsAre(PluginCalls(), c.calls)) << c.name;
  for (const FieldText &field : c.fields) EXPECT_TRUE(FieldHolds(field.fieldId, field.text)) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, ArmedCallbackTest, ::testing::ValuesIn(kArmedCalls),
                         [](const ::testing::TestParamInfo<ArmedCallCase> &info) { return info.param.name; });

TEST_F(DialogCallbackTest, OnlyLowHalfOfEachCodeCounts) {
  ArmWithReservedInvoice();
  struct Case {
    uint16_t upperHalf;
    int32_t actionCode;
    int32_t eventCode;
    bool fills;
    bool confirms;
  };
  const Case cases[] = {
      {0x0000, kYes, kFillFields, true, true},
      {0x0001, kYes, kFillFields, true, true},  // 0x15001 and 0x1FFFE
      {0xFFFF, kYes, kFillFields, true, true},
      {0x8000, kYes, kFillFields, true, true},
      // The codes in the upper half only.
      {0x5001, 0, 0, false, false},
      {0xFFFE, 0, 0, false, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE("upper half " + std::to_string(c.upperHalf));
    TarvokSetUpperHalf(c.upperHalf);
    TarvokLogClear();
    EXPECT_EQ(CallDialog(350, c.actionCode, c.eventCode), 0);
    std::vector<ExpectedCall> expected = c.fills ? kFill350 : std::vector<ExpectedCall>{};
    if (c.confirms) expected.push_back({kHostSendCode, {kConfirmedCode}});
    EXPECT_TRUE(CallsAre(PluginCalls(), expected)) << "dialog 350";

    TarvokLogClear();
    EXPECT_EQ(CallDialog(1227, c.actionCode, c.eventCode), 0);
    EXPECT_TRUE(CallsAre(PluginCalls(), c.fills ? kFill1227 : std::vector<ExpectedCall>{})) << "dialog 1227";
  }
}

TEST_F(DialogCallbackTest, Dialog1227YesConfirmsNothing) {
  ArmWithReservedInvoice();
  EXPECT_EQ(CallDialog(1227, kYes, 0), 0);
  EXPECT_TRUE(CallsAre(PluginCalls(), {}));

  // Inside a fetch: dialog 350 declined, dialog 1227 answered yes.  The
  // fetch is not completed.
  ShowReservedInvoice();
  const std::vector<Record> before = SalesFile();
  TarvokQueueMessageAnswer(TARVOK_ANSWER_YES);
  SetPrompter([this](TarvokQuestion &q) {
    if (q.kind != TARVOK_ASK_DIALOG350) return DefaultAnswer(q);
    EXPECT_EQ(CallDialog(1227, kYes, 0), 0);
    return 0;
  });
  TarvokLogClear();
  GiveCommand(TARVOK_COMMAND_FETCH_WZ);

  EXPECT_EQ(CountOf(PluginCalls(), kHostSendCode), 0);
  EXPECT_TRUE(CallsAre(PluginCallsAfterHostHandler(), {})) << "no blanking, no refresh";
  EXPECT_EQ(SalesFile(), before);
}

TEST_F(DialogCallbackTest, AfterCompletedFetchDialogsAreStillFilledUntilNextFetch) {
  ShowReservedInvoice();
  TarvokQueueMessageAnswer(TARVOK_ANSWER_YES);
  TarvokQueueDialog1227Answer(nullptr, 0);
  GiveCommand(TARVOK_COMMAND_FETCH_WZ);
  ASSERT_EQ(CountOf(PluginCallsAfterHostHandler(), kHostRefresh), 1) << "the fetch was not completed";

  // The host shows dialog 350 again for a purpose of its own; a further yes
  // sends the code again.
  TarvokLogClear();
  EXPECT_EQ(CallDialog(350, kYes, kFillFields), 0);
  EXPECT_TRUE(CallsAre(PluginCalls(), Then(kFill350, {kHostSendCode, {kConfirmedCode}})));
  EXPECT_TRUE(FieldHolds(TARVOK_FIELD_NUMBER, kNumber));
  TarvokLogClear();
  EXPECT_EQ(CallDialog(1227, 0, kFillFields), 0);
  EXPECT_TRUE(CallsAre(PluginCalls(), kFill1227));

  // The next fetch, on an invoice with lines, leaves the callbacks idle.
  PutCursorOn(InvoiceWithLines());
  TarvokQueueDialog350Answer(0);
  GiveCommand(TARVOK_COMMAND_FETCH_WZ);
  TarvokLogClear();
  EXPECT_EQ(CallDialog(350, kYes, kFillFields), 0);
  EXPECT_EQ(CallDialog(1227, 0, kFillFields), 0);
  EXPECT_TRUE(CallsAre(PluginCalls(), {}));
}

}  // namespace
