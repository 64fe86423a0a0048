// The sales screen's part of the control API: the data folder, the list and
// its records, the line and remark files, the cursor, and the commands the
// screen gives.
#include <stdio.h>
#include <string.h>

#include "host_state.h"
#include "host_texts.h"

using namespace tarvok;

extern "C" {

// Offers the sales screen as plain C functions that return records, counts and status codes.
// Opening a folder fills the one shared screen object; the list, file record, cursor and command
// functions work on that state, while WZ notes, lines and remarks are opened from disk for each
// call. A successful write to the sales file ends with a flush, a reload and a new arrangement, so
// list positions may shift while file indexes stay put. A command passes the screen's fields to
// the table's handler and reports a fault as a code.
int TarvokOpenDataFolder(const char *folder) {
  CloseTableFiles();
  CloseScreen();
  // The old screen is already closed here, so a failed open leaves no folder open, not even the
  // previous one.
  if (!folder || !folder[0]) return -1;
  // Trailing separators are cut because the joins below add their own. "C:\data\\" becomes
  // "C:\data", and a single "\" stays.
  std::string path = folder;
  while (path.size() > 1 && (path.back() == '\\' || path.back() == '/')) path.pop_back();
  FILE *stream = OpenForWriting(path + "\\" + kSalesFile, false);
  if (!stream) return -1;
  TarvokSetProfileFile((path + "\\" + kProfileFile).c_str());
  // From here the screen holds the stream, and CloseScreen closes it.
  OpenScreen(path, stream);
  return 0;
}

void TarvokCloseDataFolder(void) {
  CloseTableFiles();
  CloseScreen();
}

int32_t TarvokListCount(void) { return Screen().count; }

// The position counts in the arranged list; fileIndex turns it into the record's place in the
// file.
int TarvokReadListRecord(int32_t position, unsigned char record[TARVOK_SALES_RECORD]) {
  if (position < 0 || position >= Screen().count) return -1;
  return ReadSalesRecord(Screen().fileIndex[static_cast<size_t>(position)], record, TARVOK_SALES_RECORD) ? 0 : -1;
}

int32_t TarvokFileRecordCount(void) { return SalesRecordCount(); }

int TarvokReadFileRecord(int32_t index, unsigned char record[TARVOK_SALES_RECORD]) {
  return ReadSalesRecord(index, record, TARVOK_SALES_RECORD) ? 0 : -1;
}

// An index equal to the record count appends, and a higher one would leave a gap and is refused.
// With 5 records, 0 to 5 are accepted.
int TarvokWriteFileRecord(int32_t index, const unsigned char record[TARVOK_SALES_RECORD]) {
  if (!Screen().stream || !record || index < 0 || index > SalesRecordCount()) return -1;
  if (!WriteSalesRecord(index, record, TARVOK_SALES_RECORD)) return -1;
  fflush(Screen().stream);
  // The reload must come before the arranging, which sorts just the indexes the list already holds
  // and would miss an appended record.
  ReloadList();
  ArrangeList();
  return 0;
}

int TarvokWriteFileRecords(int32_t first, const unsigned char *records, int32_t count) {
  if (!Screen().stream || count < 0 || (count > 0 && !records) || first < 0 || first > SalesRecordCount()) return -1;
  for (int32_t i = 0; i < count; ++i)
    if (!WriteSalesRecord(first + i, records + static_cast<size_t>(i) * TARVOK_SALES_RECORD, TARVOK_SALES_RECORD))
      return -1;
  fflush(Screen().stream);
  ReloadList();
  ArrangeList();
  return 0;
}

int32_t TarvokWzCount(void) { return static_cast<int32_t>(ReadSalesLayoutFile(DataPath(kWzFile)).size()); }

int TarvokReadWz(int32_t index, unsigned char record[TARVOK_SALES_RECORD]) {
  std::vector<SalesRecord> all = ReadSalesLayoutFile(DataPath(kWzFile));
  if (index < 0 || static_cast<size_t>(index) >= all.size()) return -1;
  memcpy(record, all[static_cast<size_t>(index)].data(), TARVOK_SALES_RECORD);
  return 0;
}

// Returns the number of lines in the file, not the number copied, so a call with null records can
// ask for the size first. With 7 lines and max 5, five are copied and 7 is returned.
int32_t TarvokReadLines(int32_t documentId, unsigned char *records, int32_t max) {
  FILE *file = fopen(LineFileName(documentId).c_str(), "rb");
  if (!file) return 0;
  int32_t n = FixedRecordCount(file, TARVOK_LINE_RECORD);
  for (int32_t i = 0; records && i < n && i < max; ++i)
    ReadFixedRecord(file, i, TARVOK_LINE_RECORD, records + static_cast<size_t>(i) * TARVOK_LINE_RECORD, TARVOK_LINE_RECORD);
  fclose(file);
  return n;
}

int TarvokWriteLines(int32_t documentId, const unsigned char *records, int32_t count) {
  if (Screen().folder.empty() || count < 0 || (count > 0 && !records)) return -1;
  // Opening with "wb" empties the file, so the given records replace the former lines and a count
  // of 0 leaves none.
  FILE *file = fopen(LineFileName(documentId).c_str(), "wb");
  if (!file) return -1;
  bool ok = true;
  for (int32_t i = 0; i < count && ok; ++i)
    ok = WriteFixedRecord(file, i, TARVOK_LINE_RECORD, records + static_cast<size_t>(i) * TARVOK_LINE_RECORD,
                          TARVOK_LINE_RECORD);
  // fclose runs whatever ok holds, and its result counts because buffered data may fail to be
  // written only at that point.
  return fclose(file) == 0 && ok ? 0 : -1;
}

// The first record with the id wins. Text that does not fit is cut to size - 1 characters, and
// with null text the call just tells whether a remark exists.
int TarvokReadRemark(int32_t documentId, char *text, int32_t size) {
  if (text && size > 0) text[0] = '\0';
  FILE *file = fopen(DataPath(kRemarksFile).c_str(), "rb");
  if (!file) return 0;
  std::vector<uint8_t> record(TARVOK_REMARK_RECORD);
  int32_t n = FixedRecordCount(file, TARVOK_REMARK_RECORD);
  int found = 0;
  for (int32_t i = 0; i < n && !found; ++i) {
    if (!ReadFixedRecord(file, i, TARVOK_REMARK_RECORD, record.data(), record.size())) break;
    if (TarvokValueAt<int32_t>(record.data(), TARVOK_REMARK_DOCUMENT_ID) != documentId) continue;
    found = 1;
    if (text && size > 0)
      snprintf(text, static_cast<size_t>(size), "%s",
               TarvokTextAt(record.data(), TARVOK_REMARK_TEXT, TARVOK_REMARK_TEXT_WIDTH).c_str());
  }
  fclose(file);
  return found;
}

int TarvokSetCursor(int32_t position) {
  if (position < 0 || position >= Screen().count) return -1;
  PlaceCursor(position);
  return 0;
}

int32_t TarvokCursor(void) { return CursorPosition(); }

void TarvokGetCommandArgs(TarvokCommandArgs *args) {
  SalesScreen &screen = Screen();
  args->context = static_cast<int32_t>(Widen16(screen.context));
  // This and listHandleRef point into the live screen, so a handler's change to them reaches it.
  // The rows pointer is a copy that goes stale at the next RebuildRows.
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
  // Stays 0 when the table has no handler or the handler faults before it returns.
  int32_t r = 0;
  if (handler) {
    CallGuarded([&] {
      r = handler(command, a.context, a.rowCount, a.rows, a.opaque1, table, a.listHandleRef,
                  static_cast<FILE *>(a.stream), a.listParam, static_cast<int32_t>(sub), a.opaque2);
    }, fault);
  }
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
