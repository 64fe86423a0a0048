// The host's own command handler of table 44 and its WZ fetch (command
// 0x4300): dialogs 350 and 1227 with the plug-in's callbacks, then a new
// document made from the chosen notes at the list's end.
#include <io.h>
#include <stdio.h>

#include <algorithm>

#include "host_state.h"
#include "host_texts.h"

namespace tarvok {
namespace {

struct HeaderTexts {
  std::string number, issueDate, saleDate, customer;
};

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
    if (answer->size() == 1 && (*answer)[0] == -1) return candidates;
    for (int32_t id : *answer)
      if (std::find(candidates.begin(), candidates.end(), id) != candidates.end()) chosen.push_back(id);
    return chosen;
  }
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
  if (!asked || count < 0) return candidates;
  chosen.resize(std::min<size_t>(static_cast<size_t>(count), chosen.size()));
  return chosen;
}

std::vector<int32_t> FreeWzNotes(const std::string &customer) {
  std::vector<int32_t> ids;
  for (const SalesRecord &wz : ReadSalesLayoutFile(DataPath(kWzFile))) {
    if (TarvokTextAt(wz, TARVOK_SALES_CUSTOMER, TARVOK_SALES_CUSTOMER_WIDTH) == customer &&
        TarvokValueAt<int32_t>(wz, TARVOK_SALES_INVOICED_INTO) == 0)
      ids.push_back(TarvokValueAt<int32_t>(wz, TARVOK_SALES_DOCUMENT_ID));
  }
  return ids;
}

// The new document's lines as the fetch writes them.
struct NewLines {
  FILE *file = nullptr;
  int32_t count = 0;
  int32_t netTotal = 0;
  bool written = true;
};

// The note's lines that count, each marked with the note it came from.
void CopyNoteLines(int32_t wzId, NewLines *lines) {
  FILE *source = fopen(LineFileName(wzId).c_str(), "rb");
  if (!source) return;
  int32_t n = FixedRecordCount(source, TARVOK_LINE_RECORD);
  for (int32_t k = 0; k < n; ++k) {
    uint8_t line[TARVOK_LINE_RECORD];
    if (!ReadFixedRecord(source, k, TARVOK_LINE_RECORD, line, sizeof line)) break;
    if (!TarvokValueAt<int16_t>(line, TARVOK_LINE_STATUS)) continue;
    TarvokSetValueAt<int32_t>(line, TARVOK_LINE_SOURCE_WZ, wzId);
    if (!WriteFixedRecord(lines->file, lines->count++, TARVOK_LINE_RECORD, line, sizeof line)) lines->written = false;
    lines->netTotal += TarvokValueAt<int32_t>(line, TARVOK_LINE_QUANTITY) * TarvokValueAt<int32_t>(line, TARVOK_LINE_PRICE);
  }
  fclose(source);
}

// The new document's line file, made empty; NULL when it cannot be.
FILE *OpenNewLineFile(const std::string &path) {
  FILE *lines = OpenForWriting(path, true);
  if (lines && _chsize(_fileno(lines), 0) != 0) {
    fclose(lines);
    lines = nullptr;
  }
  return lines;
}

// The lines of the chosen notes become the new document's lines; the notes
// are marked as taken by it.  Returns the number of lines (their total in
// *netTotal), or -1 when a file could not be written: then the failure is
// recorded and the caller makes no document.
int32_t TakeWzNotes(const std::vector<int32_t> &chosen, int32_t documentId, int32_t *netTotal, SalesRecord *firstNote) {
  std::string wzPath = DataPath(kWzFile), linesPath = LineFileName(documentId);
  FILE *wzFile = OpenForWriting(wzPath, false);
  if (!wzFile) return RecordWriteFailure(wzPath, WriteTask::kFetch), -1;
  NewLines lines;
  lines.file = OpenNewLineFile(linesPath);
  if (!lines.file) {
    RecordWriteFailure(linesPath, WriteTask::kFetch);
    fclose(wzFile);
    return -1;
  }
  bool wzWritten = true;
  int32_t notes = FixedRecordCount(wzFile, TARVOK_SALES_RECORD);
  for (int32_t i = 0; i < notes; ++i) {
    SalesRecord wz(TARVOK_SALES_RECORD);
    if (!ReadFixedRecord(wzFile, i, TARVOK_SALES_RECORD, wz.data(), wz.size())) continue;
    int32_t wzId = TarvokValueAt<int32_t>(wz, TARVOK_SALES_DOCUMENT_ID);
    if (std::find(chosen.begin(), chosen.end(), wzId) == chosen.end()) continue;
    if (firstNote->empty()) *firstNote = wz;
    CopyNoteLines(wzId, &lines);
    TarvokSetValueAt<int32_t>(&wz, TARVOK_SALES_INVOICED_INTO, documentId);
    if (!WriteFixedRecord(wzFile, i, TARVOK_SALES_RECORD, wz.data(), wz.size())) wzWritten = false;
  }
  if (fclose(lines.file) != 0) lines.written = false;
  if (fclose(wzFile) != 0) wzWritten = false;
  if (!lines.written) RecordWriteFailure(linesPath, WriteTask::kFetch);
  if (!wzWritten) RecordWriteFailure(wzPath, WriteTask::kFetch);
  *netTotal = lines.netTotal;
  return lines.written && wzWritten ? lines.count : -1;
}

// The new document's record: the dialogs' texts, the first note's customer.
SalesRecord NewDocumentRecord(const HeaderTexts &header, const SalesRecord &firstNote, int32_t netTotal,
                              int32_t documentId) {
  SalesRecord record(TARVOK_SALES_RECORD);
  uint8_t *r = record.data();
  TarvokSetValueAt<int16_t>(r, TARVOK_SALES_KIND, TARVOK_KIND_INVOICE);
  TarvokSetTextAt(r, TARVOK_SALES_NUMBER, TARVOK_SALES_NUMBER_WIDTH, header.number);
  TarvokSetTextAt(r, TARVOK_SALES_CUSTOMER, TARVOK_SALES_CUSTOMER_WIDTH, header.customer);
  TarvokSetTextAt(r, TARVOK_SALES_ISSUE_DATE, TARVOK_SALES_DATE_WIDTH, header.issueDate);
  TarvokSetTextAt(r, TARVOK_SALES_SALE_DATE, TARVOK_SALES_DATE_WIDTH, header.saleDate);
  if (!firstNote.empty()) {
    TarvokSetTextAt(r, TARVOK_SALES_CUSTOMER_NAME, TARVOK_SALES_CUSTOMER_NAME_WIDTH,
                    TarvokTextAt(firstNote, TARVOK_SALES_CUSTOMER_NAME, TARVOK_SALES_CUSTOMER_NAME_WIDTH));
    TarvokSetValueAt<int32_t>(r, TARVOK_SALES_CUSTOMER_NO, TarvokValueAt<int32_t>(firstNote, TARVOK_SALES_CUSTOMER_NO));
  }
  TarvokSetValueAt<int32_t>(r, TARVOK_SALES_NET_TOTAL, netTotal);
  TarvokSetValueAt<int32_t>(r, TARVOK_SALES_DOCUMENT_ID, documentId);
  return record;
}

void CreateDocument(const HeaderTexts &header, const std::vector<int32_t> &chosen) {
  int32_t documentId = NextDocumentId();
  int32_t netTotal = 0;
  SalesRecord firstNote;
  int32_t lineCount = TakeWzNotes(chosen, documentId, &netTotal, &firstNote);
  if (lineCount < 0) return;
  SalesRecord record = NewDocumentRecord(header, firstNote, netTotal, documentId);
  int32_t fileIndex = SalesRecordCount();
  WriteSalesRecord(fileIndex, record.data(), record.size());
  fflush(Screen().stream);
  // The host shows the new document at the end of its list.
  Screen().fileIndex.push_back(fileIndex);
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
  header->customer = ReadField(TARVOK_FIELD_CUSTOMER);
  std::vector<int32_t> chosen = AskDialog1227(header->customer, FreeWzNotes(header->customer));
  Recorder(TARVOK_EVENT_ANSWER, {1227u, static_cast<uint32_t>(chosen.size())});
  CallDialogHandler(1227, chosen.empty() ? TARVOK_ANSWER_NO : TARVOK_ANSWER_YES, 0, &fault);
  CloseDialog();
  return chosen;
}

}  // namespace

void FetchWzNotes() {
  HeaderTexts header;
  if (!RunDialog350(&header)) return;  // declined: nothing is created
  std::vector<int32_t> chosen = RunDialog1227(&header);
  if (chosen.empty()) return;
  CreateDocument(header, chosen);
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
      ++Screen().refreshes;
  }
  return static_cast<int32_t>(rec.Finish(static_cast<uint32_t>(Settings().handlerResult)));
}

}  // namespace tarvok
