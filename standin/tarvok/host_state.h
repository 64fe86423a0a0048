// Inside the stand-in TARVOK.DLL: the host's objects, its settings, the log
// and the sales-documents screen, shared by the host functions.
#ifndef STANDIN_TARVOK_HOST_STATE_H
#define STANDIN_TARVOK_HOST_STATE_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/entry_forms.h"
#include "tarvok_control.h"

#if !defined(__i386__)
#error "the stand-in host is built for 32-bit x86 only"
#endif

namespace tarvok {

struct HostTable;

// The eleven-argument table command handler, as the host calls it.
using TableCommandHandler = TableCommandHandlerOf<uint8_t, HostTable, uint32_t>;
using DialogCallback = HostDialogCallback;

// The host table object as the plug-in sees it.
struct HostTable {
  int16_t value;               // 0: handed to the remarks object; the table number
  int16_t number;              // 2
  int16_t reserved4;           // 4
  int16_t recordSize;          // 6
  uint8_t *recordBuffer;       // 8
  int32_t listInfo;            // 12: HostSetListInfo
  char name[16];               // 16
  uint8_t reserved32[48];      // 32
  int32_t screenTop;           // 80
  int32_t firstShown;          // 84
  int32_t cursorRow;           // 88
  uint8_t reserved92[12];      // 92
  TableCommandHandler handler; // 104
};
static_assert(offsetof(HostTable, value) == TARVOK_TABLE_VALUE);
static_assert(offsetof(HostTable, recordSize) == TARVOK_TABLE_RECORD_SIZE);
static_assert(offsetof(HostTable, recordBuffer) == TARVOK_TABLE_BUFFER);
static_assert(offsetof(HostTable, listInfo) == TARVOK_TABLE_LIST_INFO);
static_assert(offsetof(HostTable, screenTop) == TARVOK_TABLE_SCREEN_TOP);
static_assert(offsetof(HostTable, firstShown) == TARVOK_TABLE_FIRST_SHOWN);
static_assert(offsetof(HostTable, cursorRow) == TARVOK_TABLE_CURSOR_ROW);
static_assert(offsetof(HostTable, handler) == TARVOK_TABLE_HANDLER);
static_assert(sizeof(HostTable) == TARVOK_TABLE_OBJECT);

// The host's bookkeeping of a table, kept out of the plug-in's reach.
struct TableSlot {
  int32_t number = 0;
  const char *name = "";
  int32_t fileRecordSize = 0;  // the size of the records in its files
  bool present = true;
  HostTable *object = nullptr;
  size_t bufferSize = 0;
  bool objectInGuardMode = false;
};

// ---- buffers.cpp: every buffer the host hands the plug-in ---------------
void *HostAllocate(size_t size);  // zeroed; NULL only when memory runs out
void HostRelease(void *buffer);
void SetGuardPages(bool on);
bool GuardPages();

// ---- log.cpp -------------------------------------------------------------
uint32_t Raw(const void *pointer);

// Records one host call or event; the entry is filled while the call runs.
class Recorder {
 public:
  Recorder(int32_t ordinal, std::initializer_list<uint32_t> args);
  void Ecx(uint32_t value);
  void Arg(uint32_t value);  // one more stack argument (variadic values)
  void Extra(uint32_t value);
  // A zero-terminated text, at most TARVOK_TEXT_LIMIT bytes read.
  void Text(int32_t role, const char *text, int32_t encoding = TARVOK_TEXT_MAZOVIA);
  void Bytes(int32_t role, const void *bytes, size_t length, int32_t encoding = TARVOK_TEXT_BYTES);
  uint32_t Finish(uint32_t result);
  // A forced result set with TarvokForceResult for this call, if any.
  const std::optional<uint32_t> &forced() const { return forced_; }

 private:
  int32_t index_;  // -1 while recording is off
  std::optional<uint32_t> forced_;
};

// Ends a host function with the result forced for this call, if there is one.
#define RETURN_IF_FORCED(rec, type) \
  if ((rec).forced()) return (type)((rec).Finish(*(rec).forced()))

void ClearLog();
void ClearForcedResults();

// Values scripted for later calls: countdown calls pass first (-1: every
// call).  Takes the value due now, if any; a one-shot value is used up.
struct ScriptedValue {
  int32_t countdown;
  uint32_t value;
};
std::optional<uint32_t> TakeScripted(std::vector<ScriptedValue> &list);

// ---- profile.cpp ---------------------------------------------------------
void ClearProfileReadAnswers();
std::string &ProfileFile();

// ---- exports.cpp ---------------------------------------------------------
HMODULE HostModule();
void RestoreMissingExports();

// ---- tables.cpp ----------------------------------------------------------
struct HostSettings {
  int32_t level = TARVOK_LEVEL;
  uint16_t upperHalf = 0;
  int32_t handlerResult = 0;
  std::map<int32_t, int32_t> dialogHandlerResults;
  bool emptyLineFileName = false;
  bool swapLinesTable = false;
  bool prepareMovesLinesBuffer = false;
  std::string workDate = "15.03.24";
};
HostSettings &Settings();
TableSlot *FindTable(int32_t number);           // 44, 45, 62
TableSlot *FindTableObject(const void *object);  // any of ours, the swap table included
TableSlot &SwapLinesTable();
void ResetTables();
uint32_t Widen16(int32_t value);  // a 16-bit value in a 32-bit slot, upper half as set
int16_t LowSigned16(uint32_t value);
int32_t HOST_CALLBACK HostSalesHandler(int32_t command, int32_t context, int32_t *rowCount, uint8_t **rows,
                                       uint32_t opaque1, HostTable *table, int32_t *listHandleRef, FILE *stream,
                                       int32_t listParam, int32_t subcode, uint32_t opaque2);

// ---- answers.cpp: what the host's user says -------------------------------
int32_t AskUser(TarvokQuestion &question);
void ClearAnswers();
struct TemplateAnswer {
  int32_t result;
  bool replaceText;
  std::string text;
};
std::optional<TemplateAnswer> NextTemplateAnswer();
std::optional<int16_t> NextNoticeAnswer();
std::optional<bool> NextDialog350Answer();
std::optional<std::vector<int32_t>> NextDialog1227Answer();
int32_t AskPrompter(TarvokQuestion &question, bool *asked);

// ---- dialogs.cpp ---------------------------------------------------------
DialogCallback FindDialogHandler(int32_t dialogId);
void ClearDialogs();
// Opens the dialog's fields with the host's proposals (or the preset ones).
void OpenDialog(int32_t dialogId);
void CloseDialog();
// Calls the plug-in's callback of the running dialog, guarded, recording it.
int32_t CallDialogHandler(int32_t dialogId, int32_t actionCode, int32_t eventCode, StandinFault *fault);
// The host reads its open dialog's fields (recorded), at most size-1 bytes each.
std::string ReadField(int32_t fieldId);
void RecordFields(int32_t dialogId, std::initializer_list<int32_t> fieldIds);

// ---- sales_list.cpp: the screen's document list and cursor --------------
struct SalesScreen {
  std::string folder;  // no trailing backslash; empty when none is open
  FILE *stream = nullptr;
  int32_t listHandle = 0x4C49;
  int32_t count = 0;
  uint8_t **rows = nullptr;  // host buffer of count entries
  std::vector<uint8_t *> images;
  std::vector<int32_t> fileIndex;  // list position -> record of the sales file
  int32_t listParam = 1;           // arrange by document number
  int16_t context = 7;
  uint32_t opaque1 = 0x0A11;
  uint32_t opaque2 = 0x0B22;
  int32_t refreshes = 0;
  // The document under the cursor, by the list's order: where the cursor
  // goes when the list changes under it.
  std::string cursorNumber;
  int32_t cursorDocument = 0;
};
SalesScreen &Screen();
bool IsScreenStream(const FILE *stream);
TableSlot &SalesTable();
// The host's own table 44 on the screen's stream: commands it acts on.
bool IsOwnScreen(const HostTable *table, const FILE *stream);
int32_t CursorPosition();
void PlaceCursor(int32_t position);  // the cursor follows that document from now on
void RebuildRows();
void ReloadList();
void ArrangeList();
void OpenScreen(const std::string &folder, FILE *stream);
void CloseScreen();

// ---- sales_records.cpp: the data folder's record files --------------------
using SalesRecord = std::vector<uint8_t>;
std::string DataPath(const char *file);
std::string LineFileName(int32_t documentId);
// Records of stride bytes; size bytes of one are copied (a shorter write is
// padded with zeros to the stride).
bool ReadFixedRecord(FILE *file, int32_t index, size_t stride, void *record, size_t size);
bool WriteFixedRecord(FILE *file, int32_t index, size_t stride, const void *record, size_t size);
int32_t FixedRecordCount(FILE *file, size_t stride);
bool ReadSalesRecord(int32_t fileIndex, void *record, size_t size);
bool WriteSalesRecord(int32_t fileIndex, const void *record, size_t size);
int32_t SalesRecordCount();
SalesRecord SalesRecordAt(int32_t fileIndex);  // empty when it cannot be read
bool IsBlank(const SalesRecord &record);
// Every record of a file in the sales layout (the WZ notes'), outside the screen.
std::vector<SalesRecord> ReadSalesLayoutFile(const std::string &path);
int32_t NextDocumentId();
std::string NextInvoiceNumber();

// ---- sales_fetch.cpp: the host's own command handler ----------------------
void FetchWzNotes();  // the host's own command 0x4300

// ---- files.cpp: files the host opened for the plug-in ---------------------
void CloseTableFiles();

// A data file opened for reading and writing ("r+b"; with create, a file
// that is not there is made).  A file with the read-only attribute is
// refused as Windows refuses it, also to an administrator (and to root
// under Wine, which would otherwise write it).  NULL with errno set.
FILE *OpenForWriting(const std::string &path, bool create);
// The host could not write a data file: recorded for the host's user
// (TARVOK_EVENT_WRITE_FAILED) with errno's reason.
enum class WriteTask : uint32_t { kRemark = 0, kFetch = 1 };
void RecordWriteFailure(const std::string &path, WriteTask task);

}  // namespace tarvok

#endif
