#include "wz_fixture.h"

#include <cstdio>
#include <cstring>

#include "standin_describe.h"
#include "standin_guard.h"
#include "standin_temp_folder.h"

namespace {

uint32_t Raw(const void *pointer) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer)); }

// Returns the first match in list order, or -1 when no record satisfies the predicate.
int32_t FindListPosition(const std::function<bool(const Record &)> &wanted) {
  for (int32_t p = 0; p < TarvokListCount(); ++p)
    if (wanted(ListRecord(p))) return p;
  return -1;
}

// No buffer and room for none: the call is made only for the count it returns.
int32_t LineCount(const Record &record) { return TarvokReadLines(TarvokValueAt<int32_t>(record, TARVOK_SALES_DOCUMENT_ID), nullptr, 0); }

bool IsInvoice(const Record &record) {
  return TarvokValueAt<int16_t>(record, TARVOK_SALES_KIND) == TARVOK_KIND_INVOICE;
}

// Only the return value matters here; the text goes into a small scratch buffer and is dropped.
bool HasRemark(const Record &record) {
  char text[8];
  return TarvokReadRemark(TarvokValueAt<int32_t>(record, TARVOK_SALES_DOCUMENT_ID), text, sizeof text) == 1;
}

}  // namespace

ExpectedCall Message(const std::string &caption, const std::string &text, uint32_t flags) {
  // The two text pointers may be any address, since the texts themselves are compared through
  // their role entries; the flags must match exactly.
  return {kHostMessage, {kAny, kAny, flags}, kAny, kAny, {}, {{TARVOK_ROLE_ARG(0), caption}, {TARVOK_ROLE_ARG(1), text}}};
}

std::vector<LogEntry> PluginCallsButRemarksLookup() {
  std::vector<LogEntry> calls;
  // An entry is dropped only when both the ordinal and the table match, so lookups of other tables
  // stay in. SalesCommandHandler looks up the remarks table on every command, before it decides
  // what to do.
  for (const LogEntry &entry : PluginCalls())
    if (entry.call.ordinal != kHostGetTable || entry.call.args[0] != TARVOK_TABLE_REMARKS) calls.push_back(entry);
  return calls;
}

// The host's own handling of a command ends with an event of its own (its
// handler's call, a dialog, an answer, a new document), so what follows the
// last event up to the end of the command is the plug-in's work after it.
std::vector<LogEntry> PluginCallsAfterHostHandler() {
  std::vector<LogEntry> entries = standin::ReadLog();
  size_t start = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    // Events have negative ordinals and the plug-in's calls positive ones. For event, call A,
    // event, call B, call C, start ends at 3 and B and C are returned. An exception event does not
    // move start, and a log without events yields every call.
    int32_t ordinal = entries[i].call.ordinal;
    if (ordinal < 0 && ordinal != TARVOK_EVENT_EXCEPTION) start = i + 1;
  }
  std::vector<LogEntry> calls;
  for (size_t i = start; i < entries.size(); ++i)
    if (entries[i].call.ordinal > 0) calls.push_back(entries[i]);
  return calls;
}

int CountOf(const std::vector<LogEntry> &calls, int32_t ordinal) {
  int count = 0;
  for (const LogEntry &entry : calls) count += entry.call.ordinal == ordinal;
  return count;
}

::testing::AssertionResult PassedOnOnceUnchanged() {
  std::vector<LogEntry> commands = EntriesOf(TARVOK_EVENT_COMMAND);
  std::vector<LogEntry> runs = EntriesOf(TARVOK_EVENT_HOST_HANDLER);
  if (commands.size() != 1) return ::testing::AssertionFailure() << commands.size() << " commands given, not 1";
  if (runs.size() != 1) return ::testing::AssertionFailure() << "the host's handler ran " << runs.size() << " times";
  const TarvokCall &given = commands[0].call;
  const TarvokCall &received = runs[0].call;
  for (int i = 0; i < 11; ++i) {
    // Whole 32-bit slots are compared, so a changed upper half fails too. A wrong argument count
    // fails at i = 0 and is reported as value 1.
    if (given.args[i] != received.args[i] || received.argCount != 11)
      return ::testing::AssertionFailure() << "value " << i + 1 << " changed on the way\n  given:    "
                                           << standin::DescribeCall(commands[0].index) << "\n  received: "
                                           << standin::DescribeCall(runs[0].index);
  }
  return ::testing::AssertionSuccess();
}

Record SalesRecord(const std::string &number, const std::string &customer, const std::string &issueDate,
                   const std::string &saleDate, int32_t customerNumber, int32_t documentId) {
  // The vector starts zeroed, so fields not set below read as zero. The two numbers are written
  // after the texts, so a text that runs past its field cannot change them.
  Record record(TARVOK_SALES_RECORD);
  TarvokSetValueAt<int16_t>(&record, TARVOK_SALES_KIND, TARVOK_KIND_INVOICE);
  SetText(&record, TARVOK_SALES_NUMBER, number);
  SetText(&record, TARVOK_SALES_CUSTOMER, customer);
  SetText(&record, TARVOK_SALES_ISSUE_DATE, issueDate);
  SetText(&record, TARVOK_SALES_SALE_DATE, saleDate);
  TarvokSetValueAt<int32_t>(&record, TARVOK_SALES_CUSTOMER_NO, customerNumber);
  TarvokSetValueAt<int32_t>(&record, TARVOK_SALES_DOCUMENT_ID, documentId);
  return record;
}

// With its terminator and nothing cut: a test may run a text past its field
// on purpose, as a host may.
void SetText(Record *record, size_t offset, const std::string &text) {
  // The caller must keep offset + text.size() + 1 within the record; "abc" writes four bytes.
  memcpy(record->data() + offset, text.c_str(), text.size() + 1);
}

// An empty record is blank too, so a test that must tell a failed read from a zeroed record has to
// check empty() first.
bool IsBlank(const Record &record) {
  for (uint8_t byte : record)
    if (byte) return false;
  return true;
}

Record LineRecord(int16_t status) {
  Record record(TARVOK_LINE_RECORD);
  TarvokSetValueAt(&record, TARVOK_LINE_STATUS, status);
  // The literal is split because a hex escape takes every hex digit that follows; unsplit, the
  // "ad" would become part of it.
  SetText(&record, TARVOK_LINE_ITEM, "Podk\x92" "adka 8 mm");
  TarvokSetValueAt<int32_t>(&record, TARVOK_LINE_QUANTITY, 1);
  return record;
}

uint32_t RecordBufferOf(uint32_t table) {
  return table ? TarvokValueAt<uint32_t>(reinterpret_cast<const void *>(static_cast<uintptr_t>(table)), TARVOK_TABLE_BUFFER)
               : 0;
}

std::vector<Record> SalesFile() {
  std::vector<Record> records;
  for (int32_t i = 0; i < TarvokFileRecordCount(); ++i) {
    Record record(TARVOK_SALES_RECORD);
    // A failed read stays in the result as an empty record, so an index into the vector is still
    // the position in the file.
    if (TarvokReadFileRecord(i, record.data()) != 0) record.clear();
    records.push_back(record);
  }
  return records;
}

Record ListRecord(int32_t position) {
  Record record(TARVOK_SALES_RECORD);
  if (TarvokReadListRecord(position, record.data()) != 0) record.clear();
  return record;
}

// Mirrors the calls CompleteFetch makes after blanking the reserved record. The handle is read
// when this is called, and the stream must be open because _fileno is applied to it directly.
std::vector<ExpectedCall> RefreshSequence(const TarvokCommandArgs &args, int32_t countAfterReload) {
  uint32_t stream = Raw(args.stream);
  uint32_t handle = static_cast<uint32_t>(*args.listHandleRef);
  uint32_t table = Raw(args.table);
  int fd = _fileno(static_cast<FILE *>(args.stream));
  // The "list info" label ties the result of HostListInfo to the argument of HostSetListInfo,
  // whatever the value is. The reload takes the address of the row count, while the later calls
  // take the count itself.
  return {
      {kHostUpdateBegin, {stream}},
      {kHostReloadList, {handle, Raw(args.rowCount), args.listParam, stream}},
      {kHostListInfo, {stream, kAny, handle, countAfterReload, 1}, kAny, "list info"},
      {kHostSetListInfo, {table, "list info"}},
      {kHostFileControl, {fd, 3}},
      {kHostArrangeList, {handle, countAfterReload, args.listParam}},
      {kHostUpdateEnd, {stream}},
      {kHostRefresh, {}, -5},
  };
}

void WzImportTest::SetUp() {
  // Every buffer the host hands out ends at a page that faults when touched.
  TarvokSetGuardPages(1);
  TarvokReset();
  TarvokSetUpperHalf(kUpperHalfGarbage);
  folder_ = standin::MakeNewFolder(standin::TempRoot(), "merokast-wz-");
  // A failed ASSERT leaves SetUp at once; GoogleTest then skips the test body but still runs
  // TearDown.
  ASSERT_FALSE(folder_.empty()) << "no new folder in " << standin::TempRoot();
  ASSERT_EQ(TarvokCreateSampleData(folder_.c_str()), 0) << folder_;
  ASSERT_EQ(TarvokOpenDataFolder(folder_.c_str()), 0) << folder_;
  ASSERT_TRUE(plugin_.Load(BuiltFilePath(kPluginFile))) << "GetLastError " << GetLastError();
  if (startInSetUp_) {
    ASSERT_EQ(Start(), 0) << "the plug-in refused to start";
  }
  // Drops what loading and starting logged, so a test sees only its own calls.
  TarvokLogClear();
}

int32_t WzImportTest::Start() {
  // Static, so the address stays valid after this call returns.
  static int hostValue;
  char description[128] = {};
  // Stays -1 when an exception ends the call, so the caller does not take it for a successful
  // start.
  int32_t started = -1;
  DWORD code = CallGuarded([&] { started = plugin_.Entry30001()(&hostValue, description); }, nullptr);
  EXPECT_EQ(code, 0u) << "the start ended in an exception";
  return started;
}

int32_t WzImportTest::Stop() {
  int32_t stopped = -1;
  // Two null arguments make the same entry stop the plug-in.
  EXPECT_EQ(CallGuarded([&] { stopped = plugin_.Entry30001()(nullptr, nullptr); }, nullptr), 0u)
      << "the stop ended in an exception";
  return stopped;
}

void WzImportTest::TearDown() {
  // The prompter goes first, since its context is this fixture, which is about to be destroyed.
  TarvokSetPrompter(nullptr, nullptr);
  // The module is missing when SetUp failed before loading. Stop comes before Unload so that the
  // plug-in can take its handler out of the host while its code is still mapped.
  if (plugin_.module()) {
    Stop();
    EXPECT_TRUE(plugin_.Unload()) << "the plug-in stayed loaded";
  }
  // The folder is closed before its files are deleted, as Windows generally refuses to delete open
  // files.
  TarvokCloseDataFolder();
  standin::RemoveFolderAndFiles(folder_);
  TarvokReset();
}

int32_t WzImportTest::GiveCommand(int32_t command, int32_t subcode) {
  int32_t result = 0;
  StandinFault fault{};
  DWORD code = TarvokGiveCommand(command, subcode, &result, &fault);
  EXPECT_EQ(code, 0u) << standin::DescribeFault(fault);
  return result;
}

DWORD WzImportTest::GiveCommandGuarded(int32_t command, int32_t subcode, int32_t *result) {
  return TarvokGiveCommand(command, subcode, result, nullptr);
}

int32_t WzImportTest::ReservedInvoice() const {
  int32_t position = FindListPosition([](const Record &r) { return IsInvoice(r) && LineCount(r) == 0; });
  // ASSERT macros need a void function, so a miss is recorded as a failure and -1 is returned to
  // the test, which goes on.
  EXPECT_GE(position, 0) << "the sample data has no reserved invoice";
  return position;
}

int32_t WzImportTest::InvoiceWithLines() const {
  int32_t position = FindListPosition([](const Record &r) {
    // Invoices without lines are ruled out first, so the read below has a record to fetch.
    if (!IsInvoice(r) || LineCount(r) == 0) return false;
    Record first(TARVOK_LINE_RECORD);
    TarvokReadLines(TarvokValueAt<int32_t>(r, TARVOK_SALES_DOCUMENT_ID), first.data(), 1);
    return TarvokValueAt<int16_t>(first, TARVOK_LINE_STATUS) != 0;
  });
  EXPECT_GE(position, 0) << "the sample data has no invoice whose first line counts";
  return position;
}

int32_t WzImportTest::DocumentWithRemark() const {
  int32_t position = FindListPosition(HasRemark);
  EXPECT_GE(position, 0) << "the sample data has no remark";
  return position;
}

int32_t WzImportTest::DocumentWithoutRemark() const {
  int32_t position = FindListPosition([](const Record &r) { return !HasRemark(r); });
  EXPECT_GE(position, 0) << "every sample document has a remark";
  return position;
}

// A failed ASSERT leaves only this method; the calling test continues.
void WzImportTest::PutCursorOn(int32_t position) { ASSERT_EQ(TarvokSetCursor(position), 0) << position; }

// Nothing is checked against the list, so a test can place the cursor outside it. CurrentRecord
// computes listTop + listCursor - listOrigin, so 4, 7 and 5 give row 6, and treats an index
// outside the rows as no record.
void WzImportTest::SetListPositions(int32_t screenTop, int32_t firstShown, int32_t cursorRow) {
  uint8_t *table = SalesTableObject();
  TarvokSetValueAt(table, TARVOK_TABLE_SCREEN_TOP, screenTop);
  TarvokSetValueAt(table, TARVOK_TABLE_FIRST_SHOWN, firstShown);
  TarvokSetValueAt(table, TARVOK_TABLE_CURSOR_ROW, cursorRow);
}

void WzImportTest::ShowInPlaceOfCursorRecord(const Record &image) {
  // The row will point into this member, so the copy must outlive the call. There is one image at
  // a time: a second call replaces the first.
  image_ = image;
  TarvokCommandArgs args = Args();
  // args is a copy, but its rows pointer leads to the host's own array, so the write takes effect
  // there. The cursor must stand on an entry.
  args.rows[TarvokCursor()] = image_.data();
}

TarvokCommandArgs WzImportTest::Args() const {
  TarvokCommandArgs args{};
  TarvokGetCommandArgs(&args);
  return args;
}

uint8_t *WzImportTest::SalesTableObject() const { return static_cast<uint8_t *>(Args().table); }

uint8_t *WzImportTest::SalesBuffer() const {
  // Reads a native pointer where RecordBufferOf reads 32 bits from the same offset, so the two
  // agree only in a 32-bit build.
  return TarvokValueAt<uint8_t *>(SalesTableObject(), TARVOK_TABLE_BUFFER);
}

int16_t WzImportTest::SalesTableValue() const {
  return TarvokValueAt<int16_t>(SalesTableObject(), TARVOK_TABLE_VALUE);
}

void WzImportTest::ArmFetch() {
  // Answers must be queued before the command, which asks for them while it runs. The yes sets
  // kFetchArmed; the 0 declines dialog 350, so kFetchConfirmed is not reached and CompleteFetch
  // does not run. On an invoice with lines the question is not asked and nothing is armed.
  TarvokQueueMessageAnswer(TARVOK_ANSWER_YES);
  TarvokQueueDialog350Answer(0);
  GiveCommand(TARVOK_COMMAND_FETCH_WZ);
}

void WzImportTest::SetPrompter(std::function<int32_t(TarvokQuestion &)> prompter) {
  // Stored before it is registered, because CallPrompter calls through this member. An empty
  // function unregisters the prompter instead.
  prompter_ = std::move(prompter);
  TarvokSetPrompter(prompter_ ? CallPrompter : nullptr, this);
}

int32_t WzImportTest::DefaultAnswer(const TarvokQuestion &question) {
  switch (question.kind) {
    case TARVOK_ASK_MESSAGE:
      return TARVOK_ANSWER_YES;
    case TARVOK_ASK_TEMPLATE:
      return TARVOK_TEMPLATE_ACCEPTED;
    case TARVOK_ASK_DIALOG350:
      return 1;
    case TARVOK_ASK_DIALOG1227:
      return -1;  // every free note of the customer
    default:
      return 0;
  }
}

// The host takes a plain function pointer, so the fixture travels as the context.
int32_t WzImportTest::CallPrompter(TarvokQuestion *question, void *context) {
  return static_cast<WzImportTest *>(context)->prompter_(*question);
}
