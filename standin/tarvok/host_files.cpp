// Host functions of the host's tables and files: line files, list records,
// the list operations of an update, and the remarks object.
#include <errno.h>
#include <io.h>
#include <stdio.h>
#include <string.h>
#include <windows.h>

#include <set>

#include "host_state.h"
#include "host_texts.h"

using namespace tarvok;

namespace {

std::set<FILE *> tableFiles;  // opened by HostOpenTableFile, not yet closed

// How much of a record the host copies into a buffer the plug-in names: the
// whole of the table's buffer at most; a buffer of the plug-in's own gets a
// whole file record.
size_t CopySize(const TableSlot &slot, const void *buffer) {
  size_t record = static_cast<size_t>(slot.fileRecordSize);
  if (buffer && buffer != slot.object->recordBuffer) return record;
  return slot.bufferSize < record ? slot.bufferSize : record;
}

bool IsListOf(int32_t list, const FILE *stream) { return list == Screen().listHandle && IsScreenStream(stream); }

bool ListPositionValid(int32_t position) { return position >= 0 && position < Screen().count; }

// The remarks object in the storage the plug-in provides (25,624 bytes):
// the host uses only this header of it.
struct RemarksObject {
  uint32_t magic;
  int32_t tableValue;
  int32_t document;
};
static_assert(sizeof(RemarksObject) <= TARVOK_REMARKS_STORAGE);
constexpr uint32_t kRemarksAlive = 0x47415755;  // "UWAG"
constexpr uint32_t kRemarksDone = 0x454E4F44;   // "DONE"

bool RemarksAlive(const void *self) {
  return self && static_cast<const RemarksObject *>(self)->magic == kRemarksAlive;
}

// The remark record index of a document in the remarks file, or -1.
int32_t FindRemark(FILE *file, int32_t documentId) {
  int32_t n = FixedRecordCount(file, TARVOK_REMARK_RECORD);
  for (int32_t i = 0; i < n; ++i) {
    int32_t id = 0;
    if (ReadFixedRecord(file, i, TARVOK_REMARK_RECORD, &id, sizeof id) && id == documentId) return i;
  }
  return -1;
}

// A new record buffer of the same size; the old one is freed, so a reader
// that kept it reads freed memory (a fault in the guard-page mode).
void MoveRecordBuffer(TableSlot &slot, Recorder &rec) {
  auto *moved = static_cast<uint8_t *>(HostAllocate(slot.bufferSize));
  if (!moved) return;
  uint8_t *old = slot.object->recordBuffer;
  slot.object->recordBuffer = moved;
  HostRelease(old);
  rec.Extra(Raw(old));
  rec.Extra(Raw(moved));
}

}  // namespace

namespace tarvok {

FILE *OpenForWriting(const std::string &path, bool create) {
  DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY))) {
    errno = EACCES;
    return nullptr;
  }
  FILE *file = fopen(path.c_str(), "r+b");
  if (!file && create && attributes == INVALID_FILE_ATTRIBUTES) file = fopen(path.c_str(), "w+b");
  return file;
}

void RecordWriteFailure(const std::string &path, WriteTask task) {
  int code = errno;
  size_t slash = path.find_last_of("\\/");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  Recorder rec(TARVOK_EVENT_WRITE_FAILED, {static_cast<uint32_t>(code), static_cast<uint32_t>(task)});
  rec.Text(TARVOK_ROLE_RESULT, name.c_str(), TARVOK_TEXT_BYTES);
}

void CloseTableFiles() {
  for (FILE *file : tableFiles) fclose(file);
  tableFiles.clear();
}

}  // namespace tarvok

extern "C" {

// 52003 H (context) -> the number HostLineFileName takes
int32_t HOST_FORM_H HostLineFileNumber(int32_t context) {
  Recorder rec(52003, {static_cast<uint32_t>(context)});
  RETURN_IF_FORCED(rec, int32_t);
  return static_cast<int32_t>(rec.Finish(TARVOK_TABLE_LINES));
}

// 51425 H (number, address of the table variable, 264-byte name buffer, document id)
int32_t HOST_FORM_H HostLineFileName(int32_t number, HostTable **table, char *name, int32_t documentId) {
  Recorder rec(51425, {static_cast<uint32_t>(number), Raw(table), Raw(name), static_cast<uint32_t>(documentId)});
  if (table) rec.Extra(Raw(*table));
  RETURN_IF_FORCED(rec, int32_t);
  if (!name) return static_cast<int32_t>(rec.Finish(0));
  std::string file = Settings().emptyLineFileName ? std::string() : LineFileName(documentId);
  snprintf(name, 264, "%s", file.c_str());
  if (Settings().swapLinesTable && table) *table = SwapLinesTable().object;
  rec.Text(TARVOK_ROLE_AFTER(2), name);
  if (table) rec.Extra(Raw(*table));
  return static_cast<int32_t>(rec.Finish(1));
}

// 52465 H (table, 255) -> non-zero when the table may be used
int32_t HOST_FORM_H HostPrepareTable(HostTable *table, int32_t mode) {
  Recorder rec(52465, {Raw(table), static_cast<uint32_t>(mode)});
  RETURN_IF_FORCED(rec, int32_t);
  TableSlot *slot = FindTableObject(table);
  if (!slot) return static_cast<int32_t>(rec.Finish(0));
  if (slot->number == TARVOK_TABLE_REMARKS && table->recordBuffer) memset(table->recordBuffer, 0, slot->bufferSize);
  if (slot->number == TARVOK_TABLE_LINES && Settings().prepareMovesLinesBuffer) MoveRecordBuffer(*slot, rec);
  return static_cast<int32_t>(rec.Finish(1));
}

// 50516 H (context, name, table, address of count) -> stream or NULL.  A
// table file that does not exist yet is created empty.
FILE *HOST_FORM_H HostOpenTableFile(int32_t context, const char *name, HostTable *table, int32_t *count) {
  Recorder rec(50516, {static_cast<uint32_t>(context), Raw(name), Raw(table), Raw(count)});
  rec.Text(TARVOK_ROLE_ARG(1), name);
  RETURN_IF_FORCED(rec, FILE *);
  TableSlot *slot = FindTableObject(table);
  if (!slot || !name || !name[0]) return reinterpret_cast<FILE *>(rec.Finish(0));
  FILE *file = fopen(name, "r+b");
  if (!file) file = fopen(name, "w+b");
  if (!file) return reinterpret_cast<FILE *>(rec.Finish(0));
  tableFiles.insert(file);
  int32_t n = FixedRecordCount(file, static_cast<size_t>(slot->fileRecordSize));
  if (count) *count = n;
  rec.Extra(static_cast<uint32_t>(n));
  rec.Finish(Raw(file));
  return file;
}

// 52286 H (list or 0, position, table, buffer or 0, stream) -> non-zero read.
// With the list: its position in the sales file; with 0: a record of a
// table file the host opened.
int32_t HOST_FORM_H HostReadRecord(int32_t list, int32_t position, HostTable *table, uint8_t *buffer, FILE *stream) {
  Recorder rec(52286, {static_cast<uint32_t>(list), static_cast<uint32_t>(position), Raw(table), Raw(buffer), Raw(stream)});
  RETURN_IF_FORCED(rec, int32_t);
  TableSlot *slot = FindTableObject(table);
  if (!slot) return static_cast<int32_t>(rec.Finish(0));
  uint8_t *target = buffer ? buffer : table->recordBuffer;
  size_t size = CopySize(*slot, buffer);
  bool ok = false;
  if (IsListOf(list, stream) && ListPositionValid(position))
    ok = ReadSalesRecord(Screen().fileIndex[static_cast<size_t>(position)], target, size);
  else if (list == 0 && tableFiles.count(stream))
    ok = ReadFixedRecord(stream, position, static_cast<size_t>(slot->fileRecordSize), target, size);
  return static_cast<int32_t>(rec.Finish(ok ? 1 : 0));
}

// 51476 H (buffer, table) -> non-zero when the record counts: a line that is
// not deleted; for the other tables a record that is not blank.
int32_t HOST_FORM_H HostRecordValid(const uint8_t *buffer, HostTable *table) {
  Recorder rec(51476, {Raw(buffer), Raw(table)});
  RETURN_IF_FORCED(rec, int32_t);
  TableSlot *slot = FindTableObject(table);
  if (!slot || !buffer) return static_cast<int32_t>(rec.Finish(0));
  if (slot->number == TARVOK_TABLE_LINES) {
    return static_cast<int32_t>(rec.Finish(TarvokValueAt<int16_t>(buffer, TARVOK_LINE_STATUS) != 0));
  }
  size_t size = CopySize(*slot, buffer);
  for (size_t i = 0; i < size; ++i)
    if (buffer[i]) return static_cast<int32_t>(rec.Finish(1));
  return static_cast<int32_t>(rec.Finish(0));
}

// 52302 H (status, 0, address of the stream variable, 0): closes the file
// and nulls the variable.
int32_t HOST_FORM_H HostCloseFiles(int32_t status, int32_t reserved1, FILE **stream, int32_t reserved2) {
  Recorder rec(52302, {static_cast<uint32_t>(status), static_cast<uint32_t>(reserved1), Raw(stream),
                       static_cast<uint32_t>(reserved2)});
  if (stream) rec.Extra(Raw(*stream));
  RETURN_IF_FORCED(rec, int32_t);
  if (!stream) return static_cast<int32_t>(rec.Finish(0));
  bool closed = tableFiles.erase(*stream) > 0;
  if (closed) fclose(*stream);
  *stream = nullptr;
  return static_cast<int32_t>(rec.Finish(closed ? 1 : 0));
}

// 52287 H (list, position, table, 0, stream) -> non-zero written: the table's
// record buffer to that list position of the sales file.
int32_t HOST_FORM_H HostWriteRecord(int32_t list, int32_t position, HostTable *table, uint8_t *buffer, FILE *stream) {
  Recorder rec(52287, {static_cast<uint32_t>(list), static_cast<uint32_t>(position), Raw(table), Raw(buffer), Raw(stream)});
  RETURN_IF_FORCED(rec, int32_t);
  TableSlot *slot = FindTableObject(table);
  if (!slot || slot->number != TARVOK_TABLE_SALES || !IsListOf(list, stream) || !ListPositionValid(position))
    return static_cast<int32_t>(rec.Finish(0));
  const uint8_t *source = buffer ? buffer : table->recordBuffer;
  size_t size = CopySize(*slot, buffer);
  rec.Bytes(TARVOK_ROLE_ARG(3), source, size);
  bool ok = WriteSalesRecord(Screen().fileIndex[static_cast<size_t>(position)], source, size);
  return static_cast<int32_t>(rec.Finish(ok ? 1 : 0));
}

// 52282 H (stream)
int32_t HOST_FORM_H HostUpdateBegin(FILE *stream) {
  Recorder rec(52282, {Raw(stream)});
  RETURN_IF_FORCED(rec, int32_t);
  return static_cast<int32_t>(rec.Finish(IsScreenStream(stream) ? 1 : 0));
}

// 52292 H (list, address of the length, list value, stream): reads the
// sales file again; blank (all-zero) records drop out of the list.
int32_t HOST_FORM_H HostReloadList(int32_t list, int32_t *length, int32_t listParam, FILE *stream) {
  Recorder rec(52292, {static_cast<uint32_t>(list), Raw(length), static_cast<uint32_t>(listParam), Raw(stream)});
  RETURN_IF_FORCED(rec, int32_t);
  if (!IsListOf(list, stream)) return static_cast<int32_t>(rec.Finish(0));
  ReloadList();
  if (length) *length = Screen().count;
  rec.Extra(static_cast<uint32_t>(Screen().count));
  return static_cast<int32_t>(rec.Finish(static_cast<uint32_t>(Screen().count)));
}

// 52487 H (stream, 264-byte buffer, list, length, 1) -> the value for
// HostSetListInfo: the length; the buffer gets the list's status line.
int32_t HOST_FORM_H HostListInfo(FILE *stream, char *buffer, int32_t list, int32_t length, int32_t mode) {
  Recorder rec(52487, {Raw(stream), Raw(buffer), static_cast<uint32_t>(list), static_cast<uint32_t>(length),
                       static_cast<uint32_t>(mode)});
  RETURN_IF_FORCED(rec, int32_t);
  if (buffer) {
    snprintf(buffer, 264, kListInfoFormat, static_cast<long>(length));
    rec.Text(TARVOK_ROLE_AFTER(1), buffer);
  }
  return static_cast<int32_t>(rec.Finish(static_cast<uint32_t>(length)));
}

// 51523 H (table, value)
int32_t HOST_FORM_H HostSetListInfo(HostTable *table, int32_t value) {
  Recorder rec(51523, {Raw(table), static_cast<uint32_t>(value)});
  RETURN_IF_FORCED(rec, int32_t);
  if (!FindTableObject(table)) return static_cast<int32_t>(rec.Finish(0));
  table->listInfo = value;
  return static_cast<int32_t>(rec.Finish(1));
}

// 52285 H (file descriptor, 3): 3 commits the file to disk
int32_t HOST_FORM_H HostFileControl(int32_t fd, int32_t operation) {
  Recorder rec(52285, {static_cast<uint32_t>(fd), static_cast<uint32_t>(operation)});
  RETURN_IF_FORCED(rec, int32_t);
  if (LowSigned16(static_cast<uint32_t>(operation)) != 3) return static_cast<int32_t>(rec.Finish(0));
  return static_cast<int32_t>(rec.Finish(_commit(fd) == 0 ? 1 : 0));
}

// 52293 H (list, length, list value): orders the list by document number
int32_t HOST_FORM_H HostArrangeList(int32_t list, int32_t length, int32_t listParam) {
  Recorder rec(52293, {static_cast<uint32_t>(list), static_cast<uint32_t>(length), static_cast<uint32_t>(listParam)});
  RETURN_IF_FORCED(rec, int32_t);
  if (list != Screen().listHandle) return static_cast<int32_t>(rec.Finish(0));
  ArrangeList();
  return static_cast<int32_t>(rec.Finish(1));
}

// 52283 H (stream)
int32_t HOST_FORM_H HostUpdateEnd(FILE *stream) {
  Recorder rec(52283, {Raw(stream)});
  RETURN_IF_FORCED(rec, int32_t);
  if (!IsScreenStream(stream)) return static_cast<int32_t>(rec.Finish(0));
  fflush(stream);
  return static_cast<int32_t>(rec.Finish(1));
}

// 22123 M (ECX storage, widened 16-bit value)
void HOST_FORM_M HostRemarksInit(void *self, int32_t value) {
  Recorder rec(22123, {static_cast<uint32_t>(value)});
  rec.Ecx(Raw(self));
  if (rec.forced() || !self) return;
  auto *object = static_cast<RemarksObject *>(self);
  object->magic = kRemarksAlive;
  object->tableValue = value;
  object->document = 0;
}

// 22124 M (ECX object)
void HOST_FORM_M HostRemarksDone(void *self) {
  Recorder rec(22124, {});
  rec.Ecx(Raw(self));
  rec.Extra(RemarksAlive(self));
  if (rec.forced() || !self) return;
  static_cast<RemarksObject *>(self)->magic = kRemarksDone;
}

// 22129 M (ECX object, document id) -> non-zero when the document has a
// remark; the remarks table's record buffer holds it (zeros when none).
int32_t HOST_FORM_M HostRemarksLoad(void *self, int32_t documentId) {
  Recorder rec(22129, {static_cast<uint32_t>(documentId)});
  rec.Ecx(Raw(self));
  RETURN_IF_FORCED(rec, int32_t);
  TableSlot *remarks = FindTable(TARVOK_TABLE_REMARKS);
  uint8_t *buffer = remarks->object->recordBuffer;
  if (!RemarksAlive(self) || !buffer) return static_cast<int32_t>(rec.Finish(0));
  memset(buffer, 0, remarks->bufferSize);
  FILE *file = fopen(DataPath(kRemarksFile).c_str(), "rb");
  int32_t index = file ? FindRemark(file, documentId) : -1;
  bool ok = index >= 0 && ReadFixedRecord(file, index, TARVOK_REMARK_RECORD, buffer, CopySize(*remarks, nullptr));
  if (file) fclose(file);
  static_cast<RemarksObject *>(self)->document = documentId;
  return static_cast<int32_t>(rec.Finish(ok ? 1 : 0));
}

// 22136 M (ECX object, document id) -> non-zero stored: the remarks table's
// record buffer becomes the document's remark record.
int32_t HOST_FORM_M HostRemarksStore(void *self, int32_t documentId) {
  Recorder rec(22136, {static_cast<uint32_t>(documentId)});
  rec.Ecx(Raw(self));
  RETURN_IF_FORCED(rec, int32_t);
  TableSlot *remarks = FindTable(TARVOK_TABLE_REMARKS);
  uint8_t *buffer = remarks->object->recordBuffer;
  size_t size = CopySize(*remarks, nullptr);
  if (!RemarksAlive(self) || !buffer || size < sizeof(int32_t)) return static_cast<int32_t>(rec.Finish(0));
  TarvokSetValueAt<int32_t>(buffer, TARVOK_REMARK_DOCUMENT_ID, documentId);
  if (size > TARVOK_REMARK_TEXT) rec.Bytes(TARVOK_ROLE_RESULT, buffer + TARVOK_REMARK_TEXT,
                                          strnlen(reinterpret_cast<char *>(buffer) + TARVOK_REMARK_TEXT, size - TARVOK_REMARK_TEXT),
                                          TARVOK_TEXT_MAZOVIA);
  std::string path = DataPath(kRemarksFile);
  FILE *file = OpenForWriting(path, true);
  if (!file) {
    RecordWriteFailure(path, WriteTask::kRemark);
    return static_cast<int32_t>(rec.Finish(0));
  }
  int32_t index = FindRemark(file, documentId);
  if (index < 0) index = FixedRecordCount(file, TARVOK_REMARK_RECORD);
  bool ok = WriteFixedRecord(file, index, TARVOK_REMARK_RECORD, buffer, size) && fflush(file) == 0;
  if (!ok) RecordWriteFailure(path, WriteTask::kRemark);
  fclose(file);
  return static_cast<int32_t>(rec.Finish(ok ? 1 : 0));
}

}  // extern "C"
