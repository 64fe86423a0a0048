// The remark command (13 with subcode 35): the document's remark loaded
// through one host remarks object, shown in the one-field template dialog,
// and stored through a second one when the user accepts; then the host's
// own handling of the command.
#include <windows.h>

#include <cstring>

#include "wz_fixture.h"

namespace {

using RemarkTest = WzImportTest;

constexpr int32_t kFieldId = 1001;
constexpr size_t kRemarksObjectSize = 25624;
constexpr uint32_t kFaultInHost = 0xE0000ABC;

// The remark dialog's template, byte for byte.
const std::string kTemplate(reinterpret_cast<const char *>(kRemarkDialogTemplate), sizeof kRemarkDialogTemplate);
// "Wprowadź"
const std::string kTitle = "Wprowad\xA6";
// "Nowa uwaga: dostawa jutro, płatność gotówką."
const std::string kNewRemark = "Nowa uwaga: dostawa jutro, p\x92" "atno\x9E\x8D got\xA2wk\x86.";

std::string RemarkOf(int32_t documentId) {
  char text[TARVOK_REMARK_RECORD];
  return TarvokReadRemark(documentId, text, sizeof text) ? std::string(text) : std::string("(none)");
}

// The remarks lookup and the first object's life, in which the remark is
// loaded: "R" is the remarks table, "S1" the object's storage.
std::vector<ExpectedCall> LoadingOf(int32_t documentId, int16_t tableValue) {
  return {
      {kHostGetTable, {TARVOK_TABLE_REMARKS}, kAny, "R"},
      {kHostPrepareTable, {"R", 255}},
      {kHostRemarksInit, {tableValue}, "S1"},
      {kHostRemarksLoad, {documentId}, "S1"},
      {kHostRemarksDone, {}, "S1", kAny, {1}},  // 1: the object was alive
  };
}

ExpectedCall RemarkDialog(const std::string &remark) {
  return {kHostTemplateDialog, {kAny, kFieldId, "remark text", 0}, kAny, kAny, {},
          {{TARVOK_ROLE_ARG(0), kTemplate}, {TARVOK_ROLE_TITLE, kTitle}, {TARVOK_ROLE_ARG(2), remark}}};
}

// The remark text lies in the remarks table's record buffer at 2005; the
// names are bound from the log's lookup.
Bindings RemarkNames() {
  Bindings names;
  for (const LogEntry &lookup : EntriesOf(kHostGetTable))
    if (lookup.call.args[0] == TARVOK_TABLE_REMARKS && lookup.call.result)
      names["remark text"] = RecordBufferOf(lookup.call.result) + TARVOK_REMARK_TEXT;
  return names;
}

// Storage of the caller's own stack, large enough for the host's object.
::testing::AssertionResult OnThisStack(uint32_t storage) {
  // The thread's stack bounds, from its information block (StackBase and
  // StackLimit of NT_TIB).
  uint32_t base, limit;
  asm("movl %%fs:4, %0" : "=r"(base));
  asm("movl %%fs:8, %0" : "=r"(limit));
  if (storage >= limit && storage + kRemarksObjectSize <= base) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << std::hex << storage << " is not on the stack " << limit << "-" << base;
}

TEST_F(RemarkTest, WithoutRemarksTableShowsDiskError2ReturnsOneAndDoesNotPassOn) {
  PutCursorOn(DocumentWithRemark());
  TarvokSetTable(TARVOK_TABLE_REMARKS, 0, TARVOK_REMARK_RECORD);
  TarvokSetHandlerResult(55);

  EXPECT_EQ(GiveCommand(TARVOK_COMMAND_DOCUMENT, TARVOK_SUBCODE_REMARK), 1);

  EXPECT_TRUE(CallsAre(PluginCalls(), {{kHostGetTable, {TARVOK_TABLE_REMARKS}, kAny, 0},
                                       Message(kErrorCaption, kDiskError2, 1)}));
  EXPECT_TRUE(CallsAre(EntriesOf(TARVOK_EVENT_HOST_HANDLER), {})) << "the host's handler ran";
}

TEST_F(RemarkTest, DocumentWithoutRemarkShowsNoDialogAndPassesOn) {
  const int32_t position = DocumentWithoutRemark();
  const int32_t documentId = TarvokValueAt<int32_t>(ListRecord(position), TARVOK_SALES_DOCUMENT_ID);
  PutCursorOn(position);
  TarvokSetHandlerResult(66);

  EXPECT_EQ(GiveCommand(TARVOK_COMMAND_DOCUMENT, TARVOK_SUBCODE_REMARK), 66);

  EXPECT_TRUE(CallsAre(PluginCalls(), LoadingOf(documentId, SalesTableValue())));
  EXPECT_TRUE(PassedOnOnceUnchanged());
  EXPECT_TRUE(CallsAre(PluginCallsAfterHostHandler(), {}));
  EXPECT_EQ(RemarkOf(documentId), "(none)");
}

TEST_F(RemarkTest, RemarkDialogNotAcceptedStoresNothingAndPassesOn) {
  const int32_t position = DocumentWithRemark();
  const int32_t documentId = TarvokValueAt<int32_t>(ListRecord(position), TARVOK_SALES_DOCUMENT_ID);
  const std::string remark = RemarkOf(documentId);
  PutCursorOn(position);
  // The user edits the text, then leaves the dialog without accepting it.
  TarvokQueueTemplateAnswer(2, kNewRemark.c_str());
  TarvokSetHandlerResult(77);

  EXPECT_EQ(GiveCommand(TARVOK_COMMAND_DOCUMENT, TARVOK_SUBCODE_REMARK), 77);

  std::vector<ExpectedCall> expected = LoadingOf(documentId, SalesTableValue());
  expected.push_back(RemarkDialog(remark));
  Bindings names = RemarkNames();
  EXPECT_TRUE(CallsAre(PluginCalls(), expected, &names));
  EXPECT_TRUE(PassedOnOnceUnchanged());
  EXPECT_TRUE(CallsAre(PluginCallsAfterHostHandler(), {}));
  EXPECT_EQ(RemarkOf(documentId), remark);
}

TEST_F(RemarkTest, AcceptedRemarkIsStoredAndRefreshedInsideSecondObjectThenPassedOn) {
  const int32_t position = DocumentWithRemark();
  const int32_t documentId = TarvokValueAt<int32_t>(ListRecord(position), TARVOK_SALES_DOCUMENT_ID);
  const std::string remark = RemarkOf(documentId);
  PutCursorOn(position);
  TarvokQueueTemplateAnswer(TARVOK_TEMPLATE_ACCEPTED, kNewRemark.c_str());
  TarvokSetHandlerResult(88);

  EXPECT_EQ(GiveCommand(TARVOK_COMMAND_DOCUMENT, TARVOK_SUBCODE_REMARK), 88);

  std::vector<ExpectedCall> expected = LoadingOf(documentId, SalesTableValue());
  expected.push_back(RemarkDialog(remark));
  const std::vector<ExpectedCall> storing = {
      {kHostRemarksInit, {SalesTableValue()}, "S2"},
      {kHostRemarksStore, {documentId}, "S2", kAny, {}, {{TARVOK_ROLE_RESULT, kNewRemark}}},
      {kHostRefresh, {}, -5},
      {kHostRemarksDone, {}, "S2", kAny, {1}},
  };
  expected.insert(expected.end(), storing.begin(), storing.end());
  Bindings names = RemarkNames();
  EXPECT_TRUE(CallsAre(PluginCalls(), expected, &names));
  EXPECT_TRUE(OnThisStack(names["S1"])) << "first object";
  EXPECT_TRUE(OnThisStack(names["S2"])) << "second object";
  EXPECT_TRUE(PassedOnOnceUnchanged());
  EXPECT_TRUE(CallsAre(PluginCallsAfterHostHandler(), {})) << "the remark's work comes before the host's";
  EXPECT_EQ(RemarkOf(documentId), kNewRemark);
}

// The host's guard catches the exception at its call of the handler and
// unwinds; the live remarks object is destroyed during that unwind, that is
// before the guard resumes and the host records the exception.
TEST_F(RemarkTest, ExceptionInsideRemarksLoadDestroysObjectBeforeHostGuardResumes) {
  const int32_t position = DocumentWithRemark();
  const int32_t documentId = TarvokValueAt<int32_t>(ListRecord(position), TARVOK_SALES_DOCUMENT_ID);
  PutCursorOn(position);
  TarvokRaiseInCall(kHostRemarksLoad, 0, kFaultInHost);

  int32_t result = 0;
  EXPECT_EQ(GiveCommandGuarded(TARVOK_COMMAND_DOCUMENT, TARVOK_SUBCODE_REMARK, &result), kFaultInHost);

  // The load ended before the host recorded its ECX; the object constructed
  // is the one destroyed.
  std::vector<ExpectedCall> expected = LoadingOf(documentId, SalesTableValue());
  expected[3].ecx = kAny;
  EXPECT_TRUE(CallsAre(PluginCalls(), expected));
  std::vector<LogEntry> done = EntriesOf(kHostRemarksDone);
  std::vector<LogEntry> exceptions = EntriesOf(TARVOK_EVENT_EXCEPTION);
  ASSERT_EQ(done.size(), 1u);
  ASSERT_EQ(exceptions.size(), 1u);
  EXPECT_EQ(exceptions[0].call.args[0], kFaultInHost);
  EXPECT_LT(done[0].index, exceptions[0].index);
  EXPECT_TRUE(CallsAre(EntriesOf(TARVOK_EVENT_HOST_HANDLER), {})) << "the host's handler ran";

  // The exception left no frame of the plug-in's behind: the next command
  // runs as usual.
  TarvokLogClear();
  PutCursorOn(DocumentWithoutRemark());
  GiveCommand(TARVOK_COMMAND_DOCUMENT, TARVOK_SUBCODE_REMARK);
  EXPECT_TRUE(PassedOnOnceUnchanged());
  EXPECT_EQ(CountOf(PluginCalls(), kHostRemarksDone), 1);
}

}  // namespace
