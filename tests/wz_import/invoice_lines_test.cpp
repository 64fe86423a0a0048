// The empty-invoice test, seen through the fetch command on the reserved
// invoice: the host calls it makes on the invoice's line file, and whether
// the invoice then counts as empty (the question follows) or as having lines
// (the command goes on without one).  Every failure counts as lines.
#include <cstring>

#include "wz_fixture.h"

namespace {

enum class Step {
  kGetLinesTable,
  kNoLinesTable,
  kDiskError1,
  kLineFileNumber,
  kLineFileNumberZero,
  kLineFileNumberIsContext,
  kLineFileName,
  kEmptyName,
  kPrepare,
  kPrepareRefused,
  kOpen,
  kOpenFails,
  kRead,       // value: the position
  kReadFails,  // value: the position
  kValid,
  kClose,  // value: the read status passed first
};

struct StepAt {
  Step step;
  int32_t value = 0;
};

struct LinesCase {
  const char *name;
  // The reserved invoice's line records by status (0 is no line); none: its
  // line file stays as it is, empty.
  std::vector<int16_t> lines;
  void (*arrange)(int32_t context);
  std::vector<StepAt> steps;
  bool empty;  // the question follows
  bool replacesTable = false;  // the host's naming hands back another lines table
  bool movesBuffer = false;    // the host's preparation gives the table a new record buffer
};

// How ctest and a failure name the case.
void PrintTo(const LinesCase &c, std::ostream *out) { *out << c.name; }

void NoChange(int32_t) {}

const std::vector<StepAt> kUpToOpen = {
    {Step::kGetLinesTable}, {Step::kLineFileNumber}, {Step::kLineFileName}, {Step::kPrepare}, {Step::kOpen}};

std::vector<StepAt> UpToOpenThen(std::initializer_list<StepAt> more) {
  std::vector<StepAt> steps = kUpToOpen;
  steps.insert(steps.end(), more);
  return steps;
}

std::vector<StepAt> ReadsOf(int32_t n) {
  std::vector<StepAt> steps = kUpToOpen;
  for (int32_t i = 0; i < n; ++i) {
    steps.push_back({Step::kRead, i});
    steps.push_back({Step::kValid});
  }
  steps.push_back({Step::kClose, 1});
  return steps;
}

const LinesCase kLinesCases[] = {
    {"NoLinesTableDiskError1NothingElse", {}, [](int32_t) { TarvokSetTable(TARVOK_TABLE_LINES, 0, TARVOK_LINE_RECORD); },
     {{Step::kNoLinesTable}, {Step::kDiskError1}}, false},
    {"LineFileNumberZeroEmptyNothingOpened", {}, [](int32_t) { TarvokForceResult(kHostLineFileNumber, 0, 0); },
     {{Step::kGetLinesTable}, {Step::kLineFileNumberZero}}, true},
    {"LineFileNumberEqualToContextEmptyNothingOpened", {},
     [](int32_t context) { TarvokForceResult(kHostLineFileNumber, 0, static_cast<uint32_t>(context)); },
     {{Step::kGetLinesTable}, {Step::kLineFileNumberIsContext}}, true},
    {"EmptyLineFileNameMessageNothingOpened", {}, [](int32_t) { TarvokSetEmptyLineFileName(1); },
     {{Step::kGetLinesTable}, {Step::kLineFileNumber}, {Step::kLineFileName}, {Step::kEmptyName}}, false},
    {"PreparationRefusedHasLinesNoMessage", {}, [](int32_t) { TarvokForceResult(kHostPrepareTable, 0, 0); },
     {{Step::kGetLinesTable}, {Step::kLineFileNumber}, {Step::kLineFileName}, {Step::kPrepareRefused}}, false},
    {"LineFileNotOpenedHasLinesNothingClosed", {}, [](int32_t) { TarvokForceResult(kHostOpenTableFile, 0, 0); },
     {{Step::kGetLinesTable}, {Step::kLineFileNumber}, {Step::kLineFileName}, {Step::kPrepare}, {Step::kOpenFails}},
     false},
    {"NoRecordsOpenedAndClosedEmpty", {}, NoChange, UpToOpenThen({{Step::kClose, 1}}), true},
    {"FiveRecordsNoneALineFiveReadsClosedEmpty", {0, 0, 0, 0, 0}, NoChange, ReadsOf(5), true},
    {"ThirdRecordFirstLineThreeReadsClosedHasLines", {0, 0, 1, 0, 1}, NoChange, ReadsOf(3), false},
    {"ReadFailsAtSecondClosedWithStatusZeroHasLines", {0, 0, 0, 0, 0},
     [](int32_t) { TarvokForceResult(kHostReadRecord, 1, 0); },
     UpToOpenThen({{Step::kRead, 0}, {Step::kValid}, {Step::kReadFails, 1}, {Step::kClose, 0}}), false},
    // From the naming on, "L" is the replacement (checked below).
    {"TableReplacedWhileNamingReplacementAndItsBufferUsedThroughout", {0, 1},
     [](int32_t) { TarvokSetLinesTableSwap(1); }, ReadsOf(2), false, true},
    // The buffer is the one the preparation left; the old one is freed.
    {"PreparationMovesTheBufferThreeReadsIntoTheNewOneHasLines", {0, 0, 1},
     [](int32_t) { TarvokSetPrepareMovesLinesBuffer(1); }, ReadsOf(3), false, false, true},
};

// "T" is the lines table the host gave, "L" the table the variable holds
// after the naming and "LB" L's record buffer; "n", "name" and "file" are
// bound where they first appear.
ExpectedCall Expected(const StepAt &at, int32_t context, int32_t documentId) {
  switch (at.step) {
    case Step::kGetLinesTable:
      return {kHostGetTable, {TARVOK_TABLE_LINES}, kAny, "T"};
    case Step::kNoLinesTable:
      return {kHostGetTable, {TARVOK_TABLE_LINES}, kAny, 0};
    case Step::kDiskError1:
      return Message(kErrorCaption, kDiskError1, 1);
    case Step::kLineFileNumber:
      return {kHostLineFileNumber, {context}, kAny, "n"};
    case Step::kLineFileNumberZero:
      return {kHostLineFileNumber, {context}, kAny, 0};
    case Step::kLineFileNumberIsContext:
      return {kHostLineFileNumber, {context}, kAny, context};
    case Step::kLineFileName:
      return {kHostLineFileName, {"n", kAny, "name", documentId}, kAny, kAny, {"T"}};
    case Step::kEmptyName:
      return Message(kErrorCaption, kEmptyLineFileName, 1);
    case Step::kPrepare:
      return {kHostPrepareTable, {"L", 255}};
    case Step::kPrepareRefused:
      return {kHostPrepareTable, {"L", 255}, kAny, 0};
    case Step::kOpen:
      return {kHostOpenTableFile, {context, "name", "L", kAny}, kAny, "file"};
    case Step::kOpenFails:
      return {kHostOpenTableFile, {context, "name", "L", kAny}, kAny, 0};
    case Step::kRead:
      return {kHostReadRecord, {0, at.value, "L", "LB", "file"}, kAny, 1};
    case Step::kReadFails:
      return {kHostReadRecord, {0, at.value, "L", "LB", "file"}, kAny, 0};
    case Step::kValid:
      return {kHostRecordValid, {"LB", "L"}};
    case Step::kClose:
      return {kHostCloseFiles, {at.value, 0, kAny, 0}, kAny, kAny, {"file"}};
  }
  return {0};
}

class EmptyInvoiceTest : public WzImportTest, public ::testing::WithParamInterface<LinesCase> {};

TEST_P(EmptyInvoiceTest, LineFileCallsAndFinding) {
  const LinesCase &c = GetParam();
  const int32_t reserved = ReservedInvoice();
  PutCursorOn(reserved);
  const int32_t documentId = TarvokValueAt<int32_t>(ListRecord(reserved), TARVOK_SALES_DOCUMENT_ID);
  if (!c.lines.empty()) {
    std::vector<uint8_t> records;
    for (int16_t status : c.lines) {
      Record line = LineRecord(status);
      records.insert(records.end(), line.begin(), line.end());
    }
    ASSERT_EQ(TarvokWriteLines(documentId, records.data(), static_cast<int32_t>(c.lines.size())), 0);
  }
  // The plug-in hands on its 16-bit context widened with its sign.
  const int32_t context = static_cast<int16_t>(Args().context & 0xFFFF);
  c.arrange(context);
  TarvokQueueMessageAnswer(TARVOK_ANSWER_NO);

  GiveCommand(TARVOK_COMMAND_FETCH_WZ);

  std::vector<ExpectedCall> expected;
  for (const StepAt &at : c.steps) expected.push_back(Expected(at, context, documentId));
  if (c.empty) expected.push_back(Message(kQuestionCaption, kFetchQuestion, 5));

  Bindings names;
  std::vector<LogEntry> naming = EntriesOf(kHostLineFileName);
  std::vector<LogEntry> lookups = EntriesOf(kHostGetTable);
  for (const LogEntry &lookup : lookups)
    if (lookup.call.args[0] == TARVOK_TABLE_LINES) names["T"] = lookup.call.result;
  if (!naming.empty() && naming[0].call.extraCount >= 2) {
    names["L"] = naming[0].call.extra[1];
    names["LB"] = RecordBufferOf(names["L"]);
    if (c.replacesTable)
      EXPECT_NE(names["L"], names["T"]) << "the host gave no replacement";
    else
      EXPECT_EQ(names["L"], names["T"]) << "the host replaced no table";
  }
  if (c.movesBuffer) {
    std::vector<LogEntry> preparing = EntriesOf(kHostPrepareTable);
    ASSERT_EQ(preparing.size(), 1u);
    ASSERT_EQ(preparing[0].call.extraCount, 2) << "the host moved no buffer";
    EXPECT_NE(preparing[0].call.extra[0], preparing[0].call.extra[1]);
    EXPECT_EQ(preparing[0].call.extra[1], names["LB"]);
  }
  EXPECT_TRUE(CallsAre(PluginCallsButRemarksLookup(), expected, &names));
  EXPECT_TRUE(PassedOnOnceUnchanged());
}

INSTANTIATE_TEST_SUITE_P(Cases, EmptyInvoiceTest, ::testing::ValuesIn(kLinesCases),
                         [](const ::testing::TestParamInfo<LinesCase> &info) { return info.param.name; });

}  // namespace
