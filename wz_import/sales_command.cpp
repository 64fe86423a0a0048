// The sales-documents command handler: the fetch into a reserved invoice, the
// remark command, and every other command passed on to the host unchanged.
#include <cstring>

#include "host/host_api.h"
#include "host/host_remarks.h"
#include "runtime/texts.h"
#include "wz_import/pending_invoice.h"

PendingInvoiceRecord PendingInvoice;

namespace {

constexpr int32_t kFetchCommand = 0x4300;
constexpr int32_t kRemarkCommand = 13;
constexpr int16_t kRemarkSubcode = 35;
constexpr int16_t kHostYes = 0x5001;
constexpr int16_t kDialogAccepted = 13;
constexpr int32_t kRemarkFieldId = 1001;

struct Command {
  int32_t command;
  int32_t context;
  int32_t *rowCount;
  SalesRecord **rows;
  int32_t opaque1;
  HostTable *table;
  int32_t *listHandleRef;
  FILE *stream;
  int32_t listParam;
  int32_t subcode;
  int32_t opaque2;
};

int32_t PassOn(const Command &c) {
  return SavedSalesHandler(c.command, c.context, c.rowCount, c.rows, c.opaque1, c.table, c.listHandleRef,
                           c.stream, c.listParam, c.subcode, c.opaque2);
}

// The record under the cursor, or null when the cursor stands on no entry.
SalesRecord *CurrentRecord(const Command &c) {
  if (!c.table || !c.rows || !c.rowCount) return nullptr;
  int64_t index = int64_t{c.table->listTop} + c.table->listCursor - c.table->listOrigin;
  if (index < 0 || index >= *c.rowCount) return nullptr;
  return c.rows[index];
}

// Takes at most the field's room less its terminator, whatever the record holds.
template <size_t N, size_t M>
void CopyField(char (&field)[N], const char (&source)[M]) {
  size_t length = strnlen(source, N - 1 < M ? N - 1 : M);
  memcpy(field, source, length);
  field[length] = '\0';
}

void KeepReservedInvoice(const SalesRecord &record) {
  CopyField(PendingInvoice.text2, record.text2);
  CopyField(PendingInvoice.text36, record.text36);
  CopyField(PendingInvoice.text221, record.text221);
  CopyField(PendingInvoice.text230, record.text230);
  PendingInvoice.key972 = record.key972;
  PendingInvoice.documentId = record.documentId;
  PendingInvoice.state = kFetchArmed;
}

// Blanks the record nearest the end of the list that carries both keys.
void BlankReservedRecord(const Command &c) {
  auto *buffer = static_cast<SalesRecord *>(c.table->recordBuffer);
  if (!buffer) return;
  for (int32_t p = *c.rowCount - 1; p >= 0; --p) {
    if (!HostReadRecord(*c.listHandleRef, p, c.table, nullptr, c.stream)) return;
    if (buffer->key972 == PendingInvoice.key972 && buffer->documentId == PendingInvoice.documentId) {
      memset(buffer, 0, sizeof *buffer);
      HostWriteRecord(*c.listHandleRef, p, c.table, nullptr, c.stream);
      return;
    }
  }
}

// The reserved invoice gives way to the document the host's fetch made.  The
// host's list operations may change the count and the handle, so both are
// read anew at each use.
void CompleteFetch(const Command &c) {
  BlankReservedRecord(c);
  HostUpdateBegin(c.stream);
  HostReloadList(*c.listHandleRef, c.rowCount, c.listParam, c.stream);
  char workBuffer[264];
  int32_t listInfo = HostListInfo(c.stream, workBuffer, *c.listHandleRef, *c.rowCount, 1);
  HostSetListInfo(c.table, listInfo);
  HostFileControl(c.stream ? _fileno(c.stream) : -1, 3);
  HostArrangeList(*c.listHandleRef, *c.rowCount, c.listParam);
  HostUpdateEnd(c.stream);
  HostRefresh(-5);
}

int32_t RunFetchCommand(const Command &c) {
  SalesRecord *record = CurrentRecord(c);
  memset(&PendingInvoice, 0, sizeof PendingInvoice);
  if (!record || !c.listHandleRef || InvoiceHasLines(LowSigned16(c.context), record->documentId)) return PassOn(c);
  if (LowSigned16(HostMessage(kQuestionCaption, kFetchQuestion, 5)) == kHostYes) KeepReservedInvoice(*record);
  int32_t result = PassOn(c);
  if (PendingInvoice.state == kFetchConfirmed) CompleteFetch(c);
  return result;
}

int32_t RunRemarkCommand(const Command &c, HostTable *remarks) {
  SalesRecord *record = CurrentRecord(c);
  if (!remarks) {
    HostMessage(kErrorCaption, kDiskError2, 1);
    return 1;
  }
  if (!record) return PassOn(c);
  HostPrepareTable(remarks, 255);
  auto *remark = static_cast<RemarkRecord *>(remarks->recordBuffer);
  {
    HostRemarks loaded(c.table->ownerValue);
    loaded.Load(record->documentId);
  }
  if (!remark || remark->remark[0] == '\0') return PassOn(c);
  if (LowSigned16(HostTemplateDialog(kRemarkDialogTemplate, kRemarkFieldId, remark->remark, 0)) != kDialogAccepted)
    return PassOn(c);
  {
    HostRemarks stored(c.table->ownerValue);
    stored.Store(record->documentId);
    HostRefresh(-5);
  }
  return PassOn(c);
}

}  // namespace

int32_t HOST_CALLBACK SalesCommandHandler(int32_t command, int32_t context, int32_t *rowCount,
                                          SalesRecord **rows, int32_t opaque1, HostTable *table,
                                          int32_t *listHandleRef, FILE *stream, int32_t listParam,
                                          int32_t subcode, int32_t opaque2) {
  const Command c{command, context, rowCount, rows, opaque1, table, listHandleRef, stream, listParam, subcode, opaque2};
  HostTable *remarks = HostGetTable(kRemarksTable);
  if (command == kFetchCommand) return RunFetchCommand(c);
  if (command == kRemarkCommand && LowSigned16(subcode) == kRemarkSubcode) return RunRemarkCommand(c, remarks);
  return PassOn(c);
}
