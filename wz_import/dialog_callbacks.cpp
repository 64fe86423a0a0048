// The callbacks of the host's WZ selection dialogs 350 and 1227: while a
// fetch into a reserved invoice is pending they fill the dialogs from the
// invoice, and a yes in dialog 350 confirms the fetch.
#include <cstring>

#include "host/host_api.h"
#include "wz_import/pending_invoice.h"
#include "wz_import/wz_import.h"

namespace {

constexpr int16_t kFillFields = -2;
constexpr int16_t kUserYes = 0x5001;
constexpr int32_t kConfirmedCode = 0x1400;

// A field the host gives no buffer for is left alone.
template <size_t N>
void FillField(int32_t fieldId, const char (&text)[N]) {
  char *buffer = HostDialogFieldText(fieldId);
  if (!buffer) return;
  memcpy(buffer, text, strnlen(text, N - 1) + 1);
}

}  // namespace

int32_t HOST_CALLBACK Dialog350Callback(int32_t actionCode, int32_t eventCode) {
  if (PendingInvoice.state == kFetchIdle) return 0;
  if (LowSigned16(eventCode) == kFillFields) {
    FillField(0x410B, PendingInvoice.text2);
    FillField(0x410E, PendingInvoice.text221);
    FillField(0x410F, PendingInvoice.text230);
  }
  if (LowSigned16(actionCode) == kUserYes) {
    PendingInvoice.state = kFetchConfirmed;
    HostSendCode(kConfirmedCode);
  }
  return 0;
}

int32_t HOST_CALLBACK Dialog1227Callback(int32_t, int32_t eventCode) {
  if (LowSigned16(eventCode) == kFillFields && PendingInvoice.state != kFetchIdle)
    FillField(0x4103, PendingInvoice.text36);
  return 0;
}
