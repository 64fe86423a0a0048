// The host's sales-documents screen on a data folder: the sales file as a C
// runtime stream, the arranged document list with its cursor, and the host's
// own command handler with its WZ fetch (command 0x4300).
#include <io.h>
#include <stdio.h>
#include <string.h>
#include <windows.h>

#include <algorithm>

#include "host_state.h"
#include "host_texts.h"

namespace tarvok {
namespace {

// Runs a sales-documents screen on record files, with the C functions that drive it. One static
// object holds the folder, the sales stream, the file indexes of the listed records and the row
// images built from them. Opening a folder fills it, and a command hands its fields to the table's
// handler; the host's own handler can then run the fetch, which asks through two dialogs and turns
// the chosen WZ notes into a new sales record. After a change to fileIndex, RebuildRows must run
// before the rows, the count or the cursor are used.
SalesScreen screen;
// The list scrolls by whole pages, so firstShown is a multiple of this.
constexpr int32_t kPageRows = 20;

using SalesRecord = std::vector<uint8_t>;

// Signals a failed read by an empty vector, so callers test empty() before they take fields from
// the record.
SalesRecord ReadRecordAt(int32_t fileIndex) {
  SalesRecord record(TARVOK_SALES_RECORD);
  if (!ReadSalesRecord(fileIndex, record.data(), record.size())) record.clear();
  return record;
}

bool IsBlank(const SalesRecord &record) {
  return std::all_of(record.begin(), record.end(), [](uint8_t b) { return b == 0; });
}

TableSlot &SalesTable() { return *FindTable(TARVOK_TABLE_SALES); }

// Reverses the sum in SetCursorRows: with firstShown 40, cursorRow 10 and screenTop 3 the position
// is 47.
int32_t CursorPosition() {
  const HostTable *t = SalesTable().object;
  return t->firstShown + t->cursorRow - t->screenTop;
}

// Puts the cursor's screen rows on a list position; remember: the document
// there becomes the one the cursor follows.
void SetCursorRows(int32_t position, bool remember) {
  HostTable *t = SalesTable().object;
  // The order of the two limits matters: an empty list gives -1 here, which the next line raises
  // to 0.
  if (position >= screen.count) position = screen.count - 1;
  if (position < 0) position = 0;
  // Position 47 gives firstShown 40, and with screenTop 3 the cursor row is 3 + 47 - 40 = 10.
  t->firstShown = position - position % kPageRows;
  t->cursorRow = t->screenTop + position - t->firstShown;
  const uint8_t *image = position < screen.count ? screen.images[static_cast<size_t>(position)] : nullptr;
  // With an empty list, or an image that could not be allocated, the document followed so far is
  // kept.
  if (!remember || !image) return;
  // Number and id are copied out because the next rebuild frees the image. ArrangeList needs both
  // to look up the place.
  screen.cursorNumber = FieldText(image, TARVOK_SALES_NUMBER, 17);
  screen.cursorDocument = FieldInt32(image, TARVOK_SALES_DOCUMENT_ID);
}

void PlaceCursor(int32_t position) { SetCursorRows(position, true); }

// After a reload: on the followed document while it is listed, else at the
// same position until the list is arranged.
void KeepCursorOnReload(int32_t oldPosition) {
  // Matches by id alone, so a document whose number was just changed is still found. PlaceCursor
  // then stores its new number, which ArrangeList searches for next.
  for (int32_t p = 0; p < screen.count; ++p) {
    const uint8_t *image = screen.images[static_cast<size_t>(p)];
    if (image && FieldInt32(image, TARVOK_SALES_DOCUMENT_ID) == screen.cursorDocument) return PlaceCursor(p);
  }
  // The followed document is gone. Passing false keeps its number and id, from which ArrangeList
  // works out the place it had.
  SetCursorRows(oldPosition, false);
}

// The list as read from the file: every record that is not blank, in file
// order.
void ReadList() {
  screen.fileIndex.clear();
  int32_t n = SalesRecordCount();
  for (int32_t i = 0; i < n; ++i) {
    SalesRecord record = ReadRecordAt(i);
    // A blank record keeps its slot in the file but gets no row. If record 1 of 0 to 3 is blank,
    // fileIndex becomes 0, 2, 3, so positions and file indexes must not be mixed up.
    if (!record.empty() && !IsBlank(record)) screen.fileIndex.push_back(i);
  }
}

// Uses its own read handle for the length of the call. A file that cannot be opened gives an empty
// result, the same as a file without records.
std::vector<SalesRecord> ReadAll(const std::string &path) {
  std::vector<SalesRecord> records;
  FILE *file = fopen(path.c_str(), "rb");
  if (!file) return records;
  int32_t n = FixedRecordCount(file, TARVOK_SALES_RECORD);
  for (int32_t i = 0; i < n; ++i) {
    SalesRecord record(TARVOK_SALES_RECORD);
    if (ReadFixedRecord(file, i, TARVOK_SALES_RECORD, record.data(), record.size())) records.push_back(record);
  }
  fclose(file);
  return records;
}

// Takes the highest id in both files plus one. WZ notes are included because line files are named
// from the id alone, and a shared id would make the fetch empty a note's own line file.
int32_t NextDocumentId() {
  int32_t last = 0;
  for (int32_t i = 0; i < SalesRecordCount(); ++i) {
    SalesRecord record = ReadRecordAt(i);
    if (!record.empty()) last = std::max(last, FieldInt32(record.data(), TARVOK_SALES_DOCUMENT_ID));
  }
  for (const SalesRecord &wz : ReadAll(DataPath(kWzFile)))
    last = std::max(last, FieldInt32(wz.data(), TARVOK_SALES_DOCUMENT_ID));
  return last + 1;
}

// ---- the fetch -----------------------------------------------------------

struct HeaderTexts {
  // Dialog 350 supplies the first three, and customer stays empty until dialog 1227 has run.
  std::string number, issueDate, saleDate, customer;
};

// A prepared answer comes first, then the prompter; when neither answers, the dialog counts as
// confirmed. The asked flag separates an answer of 0 from no answer at all.
bool AskDialog350(const HeaderTexts &header) {
  if (auto answer = NextDialog350Answer()) return *answer;
  TarvokQuestion q{};
  q.kind = TARVOK_ASK_DIALOG350;
  q.caption = kDialog350Title;
  q.fields[0] = header.number.c_str();
  q.fields[1] = header.issueDate.c_str();
  q.fields[2] = header.saleDate.c_str();
  bool asked = false;
  int32_t answer = AskPrompter(q, &asked);
  return asked ? answer != 0 : true;
}

// The free WZ notes of a customer, as ids; the user picks some of them.
std::vector<int32_t> AskDialog1227(const std::string &customer, const std::vector<int32_t> &candidates) {
  std::vector<int32_t> chosen;
  if (auto answer = NextDialog1227Answer()) {
    // A single -1 chooses every candidate. Otherwise ids that are not candidates are dropped:
    // candidates 5 and 8 with the answer 8, 9 give just 8.
    if (answer->size() == 1 && (*answer)[0] == -1) return candidates;
    for (int32_t id : *answer)
      if (std::find(candidates.begin(), candidates.end(), id) != candidates.end()) chosen.push_back(id);
    return chosen;
  }
  // Sized before its data pointer goes into the question, since a later resize could move the
  // buffer the prompter writes to.
  chosen.resize(candidates.size());
  TarvokQuestion q{};
  q.kind = TARVOK_ASK_DIALOG1227;
  q.caption = kDialog1227Title;
  q.fields[0] = customer.c_str();
  q.candidates = candidates.data();
  q.candidateCount = static_cast<int32_t>(candidates.size());
  q.chosen = chosen.data();
  q.chosenMax = static_cast<int32_t>(chosen.size());
  bool asked = false;
  int32_t count = AskPrompter(q, &asked);
  // No prompter or a negative count takes all candidates, whereas a count of 0 is a real choice of
  // none and ends the fetch.
  if (!asked || count < 0) return candidates;
  // The cap stops a count above the buffer's size from growing the result with zero ids.
  chosen.resize(std::min<size_t>(static_cast<size_t>(count), chosen.size()));
  return chosen;
}

// A note is free while its invoiced-into field is 0; TakeWzNotes sets that field to the new
// document's id, so the note is not offered again. The customer text must match exactly.
std::vector<int32_t> FreeWzNotes(const std::string &customer) {
  std::vector<int32_t> ids;
  for (const SalesRecord &wz : ReadAll(DataPath(kWzFile))) {
    if (FieldText(wz.data(), TARVOK_SALES_CUSTOMER, 17) == customer &&
        FieldInt32(wz.data(), TARVOK_SALES_INVOICED_INTO) == 0)
      ids.push_back(FieldInt32(wz.data(), TARVOK_SALES_DOCUMENT_ID));
  }
  return ids;
}

// The lines of the chosen notes become the new document's lines; the notes
// are marked as taken by it.  Returns the number of lines and their total,
// or -1 when a file could not be written: then the failure is recorded and
// the caller makes no document.
int32_t TakeWzNotes(const std::vector<int32_t> &chosen, int32_t documentId, int32_t *netTotal, SalesRecord *firstNote) {
  std::string wzPath = DataPath(kWzFile), linesPath = LineFileName(documentId);
  // Both files are opened before any note is changed, so a failure to open either one leaves the
  // notes unmarked.
  FILE *wzFile = OpenForWriting(wzPath, false);
  if (!wzFile) return RecordWriteFailure(wzPath, WriteTask::kFetch), -1;
  FILE *lines = OpenForWriting(linesPath, true);
  // Record counts come from the file size, so old lines beyond the last new one would be counted
  // as part of this document.
  if (lines && _chsize(_fileno(lines), 0) != 0) {
    fclose(lines);
    lines = nullptr;
  }
  if (!lines) {
    RecordWriteFailure(linesPath, WriteTask::kFetch);
    fclose(wzFile);
    return -1;
  }
  bool linesWritten = true, wzWritten = true;
  int32_t lineCount = 0;
  *netTotal = 0;
  int32_t notes = FixedRecordCount(wzFile, TARVOK_SALES_RECORD);
  for (int32_t i = 0; i < notes; ++i) {
    SalesRecord wz(TARVOK_SALES_RECORD);
    if (!ReadFixedRecord(wzFile, i, TARVOK_SALES_RECORD, wz.data(), wz.size())) continue;
    int32_t wzId = FieldInt32(wz.data(), TARVOK_SALES_DOCUMENT_ID);
    // Notes are taken in file order, not in the order chosen. If 12 and 7 are chosen and 7 stands
    // earlier in the file, firstNote is 7 and its lines come first.
    if (std::find(chosen.begin(), chosen.end(), wzId) == chosen.end()) continue;
    if (firstNote->empty()) *firstNote = wz;
    FILE *source = fopen(LineFileName(wzId).c_str(), "rb");
    // A note without a line file adds no lines but is still marked as taken below.
    int32_t n = source ? FixedRecordCount(source, TARVOK_LINE_RECORD) : 0;
    for (int32_t k = 0; k < n; ++k) {
      uint8_t line[TARVOK_LINE_RECORD];
      if (!ReadFixedRecord(source, k, TARVOK_LINE_RECORD, line, sizeof line)) break;
      int16_t status = 0;
      memcpy(&status, line + TARVOK_LINE_STATUS, sizeof status);
      // Skipped lines do not advance lineCount, so the new file has no gaps: statuses 1, 0, 1 give
      // records 0 and 1.
      if (!status) continue;
      SetFieldInt32(line, TARVOK_LINE_SOURCE_WZ, wzId);
      // The line already carries its source note's id when it is written. It then adds quantity
      // times price to the total, so 3 at 250 adds 750.
      if (!WriteFixedRecord(lines, lineCount++, TARVOK_LINE_RECORD, line, sizeof line)) linesWritten = false;
      *netTotal += FieldInt32(line, TARVOK_LINE_QUANTITY) * FieldInt32(line, TARVOK_LINE_PRICE);
    }
    if (source) fclose(source);
    // The whole record as read goes back to the same index, so the note's other fields stay as
    // they were.
    SetFieldInt32(wz.data(), TARVOK_SALES_INVOICED_INTO, documentId);
    if (!WriteFixedRecord(wzFile, i, TARVOK_SALES_RECORD, wz.data(), wz.size())) wzWritten = false;
  }
  // Closing flushes what is still buffered, so a write can fail as late as this. The failures are
  // therefore judged only after both closes.
  if (fclose(lines) != 0) linesWritten = false;
  if (fclose(wzFile) != 0) wzWritten = false;
  if (!linesWritten) RecordWriteFailure(linesPath, WriteTask::kFetch);
  if (!wzWritten) RecordWriteFailure(wzPath, WriteTask::kFetch);
  // 0 is a valid result: chosen notes without counting lines still lead to a document.
  return linesWritten && wzWritten ? lineCount : -1;
}

void CreateDocument(const HeaderTexts &header, const std::vector<int32_t> &chosen) {
  // The id is needed before the record exists, because it names the line file and is written into
  // each note taken.
  int32_t documentId = NextDocumentId();
  int32_t netTotal = 0;
  SalesRecord firstNote;
  int32_t lineCount = TakeWzNotes(chosen, documentId, &netTotal, &firstNote);
  // The sales record comes last, so a failed fetch adds no document to the list, although notes
  // may already have been marked.
  if (lineCount < 0) return;
  // The vector starts zeroed, so fields not set below are stored as zero.
  SalesRecord record(TARVOK_SALES_RECORD);
  uint8_t *r = record.data();
  int16_t kind = TARVOK_KIND_INVOICE;
  memcpy(r + TARVOK_SALES_KIND, &kind, sizeof kind);
  SetFieldText(r, TARVOK_SALES_NUMBER, 17, header.number);
  SetFieldText(r, TARVOK_SALES_CUSTOMER, 17, header.customer);
  SetFieldText(r, TARVOK_SALES_ISSUE_DATE, 9, header.issueDate);
  SetFieldText(r, TARVOK_SALES_SALE_DATE, 9, header.saleDate);
  // Empty when none of the chosen ids was found in the WZ file; the name and customer number then
  // stay zero.
  if (!firstNote.empty()) {
    SetFieldText(r, TARVOK_SALES_CUSTOMER_NAME, 64, FieldText(firstNote.data(), TARVOK_SALES_CUSTOMER_NAME, 64));
    SetFieldInt32(r, TARVOK_SALES_CUSTOMER_NO, FieldInt32(firstNote.data(), TARVOK_SALES_CUSTOMER_NO));
  }
  SetFieldInt32(r, TARVOK_SALES_NET_TOTAL, netTotal);
  SetFieldInt32(r, TARVOK_SALES_DOCUMENT_ID, documentId);
  // The count is the index just past the last record, so the write below appends.
  int32_t fileIndex = SalesRecordCount();
  WriteSalesRecord(fileIndex, r, record.size());
  fflush(screen.stream);
  // The host shows the new document at the end of its list.
  screen.fileIndex.push_back(fileIndex);
  // The list is not arranged here, so the new row stays last even if its number sorts earlier,
  // until a later write to the sales file arranges the list again.
  RebuildRows();
  Recorder rec(TARVOK_EVENT_NEW_DOCUMENT, {static_cast<uint32_t>(documentId), static_cast<uint32_t>(lineCount),
                                          static_cast<uint32_t>(chosen.size()), static_cast<uint32_t>(fileIndex)});
  rec.Text(TARVOK_ROLE_RESULT, header.number.c_str());
}

HeaderTexts ReadDialog350() {
  return {ReadField(TARVOK_FIELD_NUMBER), ReadField(TARVOK_FIELD_ISSUE_DATE), ReadField(TARVOK_FIELD_SALE_DATE), {}};
}

// Dialog 350: the new document's number and dates; confirmed or not.
bool RunDialog350(HeaderTexts *header) {
  StandinFault fault;
  OpenDialog(350);
  CallDialogHandler(350, 0, TARVOK_FILL_FIELDS, &fault);
  RecordFields(350, {TARVOK_FIELD_NUMBER, TARVOK_FIELD_ISSUE_DATE, TARVOK_FIELD_SALE_DATE});
  bool confirmed = AskDialog350(ReadDialog350());
  Recorder(TARVOK_EVENT_ANSWER, {350u, confirmed ? 1u : 0u});
  // The handler gets the answer while the dialog is still open, and the fields are read again
  // afterwards so that its changes to them reach the new document.
  CallDialogHandler(350, confirmed ? TARVOK_ANSWER_YES : TARVOK_ANSWER_NO, 0, &fault);
  *header = ReadDialog350();
  CloseDialog();
  return confirmed;
}

// Dialog 1227: the customer and the WZ notes chosen.
std::vector<int32_t> RunDialog1227(HeaderTexts *header) {
  StandinFault fault;
  OpenDialog(1227);
  CallDialogHandler(1227, 0, TARVOK_FILL_FIELDS, &fault);
  RecordFields(1227, {TARVOK_FIELD_CUSTOMER});
  // Must follow the fill call, as the handler supplies the customer there and the free notes are
  // looked up by it.
  header->customer = ReadField(TARVOK_FIELD_CUSTOMER);
  std::vector<int32_t> chosen = AskDialog1227(header->customer, FreeWzNotes(header->customer));
  Recorder(TARVOK_EVENT_ANSWER, {1227u, static_cast<uint32_t>(chosen.size())});
  // Choosing nothing is passed on as a no, in line with FetchWzNotes, which then stops.
  CallDialogHandler(1227, chosen.empty() ? TARVOK_ANSWER_NO : TARVOK_ANSWER_YES, 0, &fault);
  CloseDialog();
  return chosen;
}

// The open stream is tested first; otherwise a null stream would match a closed screen.
bool IsOwnScreen(const HostTable *table, const FILE *stream) {
  return screen.stream && stream == screen.stream && table == SalesTable().object;
}

// Releases the images through their own vector rather than through rows, which is null when its
// allocation failed.
void FreeRows() {
  for (uint8_t *image : screen.images) HostRelease(image);
  screen.images.clear();
  HostRelease(screen.rows);
  screen.rows = nullptr;
}

}  // namespace

SalesScreen &Screen() { return screen; }

bool IsScreenStream(const FILE *stream) { return stream && stream == screen.stream; }

std::string DataPath(const char *file) { return screen.folder.empty() ? file : screen.folder + "\\" + file; }

std::string LineFileName(int32_t documentId) {
  char name[32];
  snprintf(name, sizeof name, kLineFileFormat, static_cast<long>(documentId));
  return DataPath(name);
}

std::string NextInvoiceNumber() {
  int last = 0;
  for (int32_t i = 0; i < SalesRecordCount(); ++i) {
    SalesRecord record = ReadRecordAt(i);
    int n = 0;
    if (!record.empty() &&
        sscanf(FieldText(record.data(), TARVOK_SALES_NUMBER, 17).c_str(), kInvoiceNumberScan, &n) == 1)
      last = std::max(last, n);
  }
  char number[17];
  snprintf(number, sizeof number, kInvoiceNumberFormat, last + 1);
  return number;
}

// Reads the full stride into a buffer first, so an incomplete record fails without changing the
// caller's memory. At most size bytes are copied out.
bool ReadFixedRecord(FILE *file, int32_t index, size_t stride, void *record, size_t size) {
  if (!file || index < 0 || stride == 0) return false;
  std::vector<uint8_t> whole(stride);
  if (fseek(file, static_cast<long>(index) * static_cast<long>(stride), SEEK_SET) != 0) return false;
  if (fread(whole.data(), 1, stride, file) != stride) return false;
  memcpy(record, whole.data(), std::min(size, stride));
  return true;
}

// Writes a full stride each time and fills a shorter source up with zeros, so later records keep
// their offsets. The seek also allows a write straight after a read on the same stream.
bool WriteFixedRecord(FILE *file, int32_t index, size_t stride, const void *record, size_t size) {
  if (!file || index < 0 || stride == 0) return false;
  std::vector<uint8_t> whole(stride);
  memcpy(whole.data(), record, std::min(size, stride));
  if (fseek(file, static_cast<long>(index) * static_cast<long>(stride), SEEK_SET) != 0) return false;
  return fwrite(whole.data(), 1, stride, file) == stride;
}

// Leaves the stream at its end; the record functions seek for themselves, so this does not disturb
// them. A partial record at the end is not counted.
int32_t FixedRecordCount(FILE *file, size_t stride) {
  if (!file || stride == 0 || fseek(file, 0, SEEK_END) != 0) return 0;
  long size = ftell(file);
  return size > 0 ? static_cast<int32_t>(static_cast<size_t>(size) / stride) : 0;
}

bool ReadSalesRecord(int32_t fileIndex, void *record, size_t size) {
  return ReadFixedRecord(screen.stream, fileIndex, TARVOK_SALES_RECORD, record, size);
}

bool WriteSalesRecord(int32_t fileIndex, const void *record, size_t size) {
  return WriteFixedRecord(screen.stream, fileIndex, TARVOK_SALES_RECORD, record, size);
}

int32_t SalesRecordCount() { return FixedRecordCount(screen.stream, TARVOK_SALES_RECORD); }

// size includes the terminator: a field of 17 gives at most 16 characters, and the limit also
// holds when the bytes contain no terminator.
std::string FieldText(const uint8_t *record, size_t offset, size_t size) {
  const char *text = reinterpret_cast<const char *>(record + offset);
  return std::string(text, strnlen(text, size - 1));
}

// Cuts text to size - 1 bytes and zeroes the rest, so no old text remains and a terminator is
// kept. "R12" in a field of 17 is 3 bytes and 14 zeros.
void SetFieldText(uint8_t *record, size_t offset, size_t size, const std::string &text) {
  size_t n = std::min(text.size(), size - 1);
  memcpy(record + offset, text.data(), n);
  memset(record + offset + n, 0, size - n);
}

// Copies bytes instead of casting the pointer, since a field's offset need not be aligned for an
// int32_t.
int32_t FieldInt32(const uint8_t *record, size_t offset) {
  int32_t value = 0;
  memcpy(&value, record + offset, sizeof value);
  return value;
}

void SetFieldInt32(uint8_t *record, size_t offset, int32_t value) { memcpy(record + offset, &value, sizeof value); }

// The rows array and the record images of the list, made anew from the file
// for every change, each through the host's allocator.
void RebuildRows() {
  // Frees the old rows first, so a rows pointer taken earlier, for example by
  // TarvokGetCommandArgs, must not be used after this.
  FreeRows();
  screen.count = static_cast<int32_t>(screen.fileIndex.size());
  screen.rows = static_cast<uint8_t **>(HostAllocate(screen.fileIndex.size() * sizeof(uint8_t *)));
  for (size_t p = 0; p < screen.fileIndex.size(); ++p) {
    auto *image = static_cast<uint8_t *>(HostAllocate(TARVOK_SALES_RECORD));
    if (image) ReadSalesRecord(screen.fileIndex[p], image, TARVOK_SALES_RECORD);
    // A failed allocation is stored as null rather than skipped, so images, rows and fileIndex
    // keep matching positions.
    screen.images.push_back(image);
    if (screen.rows) screen.rows[p] = image;
  }
}

void ReloadList() {
  // Taken before the list changes, as the fallback when the followed document is no longer listed.
  int32_t cursor = CursorPosition();
  ReadList();
  RebuildRows();
  KeepCursorOnReload(cursor);
}

// By document number, then by id.  The cursor stays on its document, or,
// when that has gone, moves to the one that now stands in its place.
void ArrangeList() {
  struct Key {
    std::string number;
    int32_t documentId;
    int32_t fileIndex;
    // Numbers compare as text, so "10" comes before "9"; the id decides between equal numbers.
    bool operator<(const Key &o) const { return number != o.number ? number < o.number : documentId < o.documentId; }
  };
  std::vector<Key> keys;
  for (int32_t index : screen.fileIndex) {
    SalesRecord record = ReadRecordAt(index);
    // A record that can no longer be read drops out of the list, because fileIndex is refilled
    // from keys.
    if (record.empty()) continue;
    keys.push_back({FieldText(record.data(), TARVOK_SALES_NUMBER, 17), FieldInt32(record.data(), TARVOK_SALES_DOCUMENT_ID), index});
  }
  std::stable_sort(keys.begin(), keys.end());
  screen.fileIndex.clear();
  for (const Key &k : keys) screen.fileIndex.push_back(k.fileIndex);
  RebuildRows();
  // The file index is just a filler, as the comparison ignores it.
  Key followed{screen.cursorNumber, screen.cursorDocument, 0};
  // Finds the first key not below the followed one. With (A1, 4) and (A3, 9) listed and (A2, 7)
  // gone, the cursor goes to position 1. A result past the end is brought back to the last row by
  // SetCursorRows.
  PlaceCursor(static_cast<int32_t>(std::lower_bound(keys.begin(), keys.end(), followed) - keys.begin()));
}

// No file is written until both dialogs are done, so declining either one leaves the data as it
// was.
void FetchWzNotes() {
  HeaderTexts header;
  if (!RunDialog350(&header)) return;  // declined: nothing is created
  std::vector<int32_t> chosen = RunDialog1227(&header);
  if (chosen.empty()) return;
  CreateDocument(header, chosen);
}

void CloseScreen() {
  FreeRows();
  screen.fileIndex.clear();
  screen.count = 0;
  // Forgotten so that the next folder does not start out following a document of this one.
  screen.cursorNumber.clear();
  screen.cursorDocument = 0;
  if (screen.stream) fclose(screen.stream);
  // Clearing the pointer keeps a second CloseScreen from closing the same stream again, and makes
  // the sales functions fail until a folder is opened.
  screen.stream = nullptr;
  screen.folder.clear();
}

// The host's own handler of table 44: records every call; acts only on
// commands of its own screen.
int32_t HOST_CALLBACK HostSalesHandler(int32_t command, int32_t context, int32_t *rowCount, uint8_t **rows,
                                       uint32_t opaque1, HostTable *table, int32_t *listHandleRef, FILE *stream,
                                       int32_t listParam, int32_t subcode, uint32_t opaque2) {
  Recorder rec(TARVOK_EVENT_HOST_HANDLER,
               {static_cast<uint32_t>(command), static_cast<uint32_t>(context), Raw(rowCount), Raw(rows), opaque1,
                Raw(table), Raw(listHandleRef), Raw(stream), static_cast<uint32_t>(listParam),
                static_cast<uint32_t>(subcode), opaque2});
  if (IsOwnScreen(table, stream)) {
    if (command == TARVOK_COMMAND_FETCH_WZ) FetchWzNotes();
    // Command 13/35 and the rest: the host shows the document again.
    if (command == TARVOK_COMMAND_DOCUMENT && LowSigned16(static_cast<uint32_t>(subcode)) == TARVOK_SUBCODE_REMARK)
      ++screen.refreshes;
  }
  // The return value comes from the settings and does not tell whether a fetch made a document.
  return static_cast<int32_t>(rec.Finish(static_cast<uint32_t>(Settings().handlerResult)));
}

}  // namespace tarvok

using namespace tarvok;

extern "C" {

int TarvokOpenDataFolder(const char *folder) {
  CloseTableFiles();
  // Comes before the checks, so any failed open leaves the screen closed.
  CloseScreen();
  if (!folder || !folder[0]) return -1;
  std::string path = folder;
  while (path.size() > 1 && (path.back() == '\\' || path.back() == '/')) path.pop_back();
  FILE *stream = OpenForWriting(path + "\\" + kSalesFile, false);
  if (!stream) return -1;
  // Folder and stream must be set before ReadList, which reads through this stream. From here
  // CloseScreen is responsible for closing it.
  screen.folder = path;
  screen.stream = stream;
  TarvokSetProfileFile((path + "\\" + kProfileFile).c_str());
  ReadList();
  RebuildRows();
  ArrangeList();
  // ArrangeList looks for a followed document, which a fresh screen lacks, so the cursor is set to
  // the first row.
  PlaceCursor(0);
  return 0;
}

void TarvokCloseDataFolder(void) {
  CloseTableFiles();
  CloseScreen();
}

int32_t TarvokListCount(void) { return screen.count; }

int TarvokReadListRecord(int32_t position, unsigned char record[TARVOK_SALES_RECORD]) {
  if (position < 0 || position >= screen.count) return -1;
  return ReadSalesRecord(screen.fileIndex[static_cast<size_t>(position)], record, TARVOK_SALES_RECORD) ? 0 : -1;
}

int32_t TarvokFileRecordCount(void) { return SalesRecordCount(); }

int TarvokReadFileRecord(int32_t index, unsigned char record[TARVOK_SALES_RECORD]) {
  return ReadSalesRecord(index, record, TARVOK_SALES_RECORD) ? 0 : -1;
}

int TarvokWriteFileRecord(int32_t index, const unsigned char record[TARVOK_SALES_RECORD]) {
  // An index equal to the count appends; anything higher is refused because it would leave a gap.
  if (!screen.stream || !record || index < 0 || index > SalesRecordCount()) return -1;
  if (!WriteSalesRecord(index, record, TARVOK_SALES_RECORD)) return -1;
  fflush(screen.stream);
  ReloadList();
  ArrangeList();
  return 0;
}

// Only first is checked against the file's end, as the rest follow without a gap: with 3 records,
// first 3 and count 2 fill indexes 3 and 4.
int TarvokWriteFileRecords(int32_t first, const unsigned char *records, int32_t count) {
  if (!screen.stream || count < 0 || (count > 0 && !records) || first < 0 || first > SalesRecordCount()) return -1;
  for (int32_t i = 0; i < count; ++i)
    if (!WriteSalesRecord(first + i, records + static_cast<size_t>(i) * TARVOK_SALES_RECORD, TARVOK_SALES_RECORD))
      return -1;
  // Flushed and rebuilt once for the whole batch instead of after each record.
  fflush(screen.stream);
  ReloadList();
  ArrangeList();
  return 0;
}

int32_t TarvokWzCount(void) { return static_cast<int32_t>(ReadAll(DataPath(kWzFile)).size()); }

int TarvokReadWz(int32_t index, unsigned char record[TARVOK_SALES_RECORD]) {
  std::vector<SalesRecord> all = ReadAll(DataPath(kWzFile));
  if (index < 0 || static_cast<size_t>(index) >= all.size()) return -1;
  memcpy(record, all[static_cast<size_t>(index)].data(), TARVOK_SALES_RECORD);
  return 0;
}

// The result is the number of lines stored, even if max is smaller or records is null, so callers
// must not take it as the number copied.
int32_t TarvokReadLines(int32_t documentId, unsigned char *records, int32_t max) {
  FILE *file = fopen(LineFileName(documentId).c_str(), "rb");
  if (!file) return 0;
  int32_t n = FixedRecordCount(file, TARVOK_LINE_RECORD);
  for (int32_t i = 0; records && i < n && i < max; ++i)
    ReadFixedRecord(file, i, TARVOK_LINE_RECORD, records + static_cast<size_t>(i) * TARVOK_LINE_RECORD, TARVOK_LINE_RECORD);
  fclose(file);
  return n;
}

// Replaces the document's whole line file. Without an open folder it refuses, as LineFileName
// would then give a bare name in the current directory.
int TarvokWriteLines(int32_t documentId, const unsigned char *records, int32_t count) {
  if (screen.folder.empty() || count < 0 || (count > 0 && !records)) return -1;
  FILE *file = fopen(LineFileName(documentId).c_str(), "wb");
  if (!file) return -1;
  bool ok = true;
  for (int32_t i = 0; i < count && ok; ++i)
    ok = WriteFixedRecord(file, i, TARVOK_LINE_RECORD, records + static_cast<size_t>(i) * TARVOK_LINE_RECORD,
                          TARVOK_LINE_RECORD);
  return fclose(file) == 0 && ok ? 0 : -1;
}

int TarvokReadRemark(int32_t documentId, char *text, int32_t size) {
  // Set first, so the caller has an empty string even when the file or the remark does not exist.
  if (text && size > 0) text[0] = '\0';
  FILE *file = fopen(DataPath(kRemarksFile).c_str(), "rb");
  if (!file) return 0;
  std::vector<uint8_t> record(TARVOK_REMARK_RECORD);
  int32_t n = FixedRecordCount(file, TARVOK_REMARK_RECORD);
  int found = 0;
  for (int32_t i = 0; i < n && !found; ++i) {
    if (!ReadFixedRecord(file, i, TARVOK_REMARK_RECORD, record.data(), record.size())) break;
    if (FieldInt32(record.data(), TARVOK_REMARK_DOCUMENT_ID) != documentId) continue;
    found = 1;
    if (text && size > 0)
      snprintf(text, static_cast<size_t>(size), "%s",
               FieldText(record.data(), TARVOK_REMARK_TEXT, TARVOK_REMARK_RECORD - TARVOK_REMARK_TEXT).c_str());
  }
  fclose(file);
  return found;
}

int TarvokSetCursor(int32_t position) {
  if (position < 0 || position >= screen.count) return -1;
  PlaceCursor(position);
  return 0;
}

int32_t TarvokCursor(void) { return CursorPosition(); }

// rowCount and listHandleRef are addresses inside the static screen, while the other values are
// copies as of this call. Arguments are best fetched anew after any change to the list.
void TarvokGetCommandArgs(TarvokCommandArgs *args) {
  args->context = static_cast<int32_t>(Widen16(screen.context));
  args->rowCount = &screen.count;
  args->rows = screen.rows;
  args->opaque1 = screen.opaque1;
  args->table = SalesTable().object;
  args->listHandleRef = &screen.listHandle;
  args->stream = screen.stream;
  args->listParam = screen.listParam;
  args->opaque2 = screen.opaque2;
}

DWORD TarvokGiveCommand(int32_t command, int32_t subcode, int32_t *result, StandinFault *fault) {
  StandinFault local;
  if (!fault) fault = &local;
  memset(fault, 0, sizeof *fault);
  HostTable *table = SalesTable().object;
  TableCommandHandler handler = table->handler;
  TarvokCommandArgs a;
  TarvokGetCommandArgs(&a);
  uint32_t sub = Widen16(subcode);
  Recorder rec(TARVOK_EVENT_COMMAND,
               {static_cast<uint32_t>(command), static_cast<uint32_t>(a.context), Raw(a.rowCount), Raw(a.rows),
                a.opaque1, Raw(table), Raw(a.listHandleRef), Raw(a.stream), static_cast<uint32_t>(a.listParam), sub,
                a.opaque2});
  rec.Extra(Raw(reinterpret_cast<void *>(handler)));
  int32_t r = 0;
  // Without a handler the command is still recorded, and the result is 0.
  if (handler) {
    CallGuarded([&] {
      r = handler(command, a.context, a.rowCount, a.rows, a.opaque1, table, a.listHandleRef,
                  static_cast<FILE *>(a.stream), a.listParam, static_cast<int32_t>(sub), a.opaque2);
    }, fault);
  }
  // After a fault the exception is recorded in place of a result; the ordinal is 0 unless
  // delay-load details came with it.
  if (fault->code) {
    Recorder(TARVOK_EVENT_EXCEPTION, {fault->code, Raw(fault->address),
                                      fault->hasDelayLoadInfo ? fault->delayLoad.dlp.dwOrdinal : 0u});
  } else {
    rec.Finish(static_cast<uint32_t>(r));
  }
  if (result) *result = r;
  return fault->code;
}

}  // extern "C"
