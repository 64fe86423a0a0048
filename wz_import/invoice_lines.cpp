// Whether the invoice under the cursor already has lines.  Every failure
// counts as "has lines", so the fetch then leaves the invoice alone.
#include "host/host_api.h"
#include "runtime/texts.h"
#include "wz_import/pending_invoice.h"

namespace {

// Reads the line file until the first record the host accepts as a line.
// Returns the read status: 0 when a read failed.
int32_t ScanLineFile(HostTable *lines, void *buffer, FILE *lineFile, int32_t count, bool *found) {
  int32_t status = 1;
  for (int32_t i = 0; i < count && status; ++i) {
    status = HostReadRecord(0, i, lines, buffer, lineFile);
    if (status && HostRecordValid(buffer, lines)) {
      *found = true;
      break;
    }
  }
  return status;
}

}  // namespace

int32_t InvoiceHasLines(int32_t context, int32_t documentId) {
  FILE *lineFile = nullptr;
  HostTable *lines = HostGetTable(kLinesTable);
  if (!lines) {
    HostMessage(kErrorCaption, kDiskError1, 1);
    return 1;
  }
  int32_t number = HostLineFileNumber(context);
  if (number == 0 || number == context) return 0;

  char name[264] = {};
  HostLineFileName(number, &lines, name, documentId);
  name[sizeof name - 1] = '\0';
  if (name[0] == '\0') {
    HostMessage(kErrorCaption, kEmptyLineFileName, 1);
    return 1;
  }
  // From here on the table is whatever the host left in the variable.
  if (!lines || !HostPrepareTable(lines, 255)) return 1;
  void *buffer = lines->recordBuffer;
  int32_t count = 0;
  lineFile = HostOpenTableFile(context, name, lines, &count);
  if (!lineFile) return 1;

  bool found = false;
  int32_t status = ScanLineFile(lines, buffer, lineFile, count, &found);
  HostCloseFiles(status, 0, &lineFile, 0);
  return status == 0 || found ? 1 : 0;
}
