// The reserved invoice's header while a fetch runs, shared by the command
// handler and the dialog callbacks that run inside the host's handling.
#pragma once

#include <cstdint>

#include "host/host_objects.h"

enum : int16_t { kFetchIdle = 0, kFetchArmed = 1, kFetchConfirmed = 2 };

struct __attribute__((packed)) PendingInvoiceRecord {
  char text2[17];      // into dialog 350, field 0x410B
  char text36[17];     // into dialog 1227, field 0x4103
  char text221[9];     // into dialog 350, field 0x410E
  char text230[9];     // into dialog 350, field 0x410F
  int32_t key972;      // with documentId, finds the reserved record again
  int32_t documentId;
  int16_t state;
};
static_assert(sizeof(PendingInvoiceRecord) == 62);

extern PendingInvoiceRecord PendingInvoice;

int32_t InvoiceHasLines(int32_t context, int32_t documentId);

int32_t HOST_CALLBACK SalesCommandHandler(int32_t command, int32_t context, int32_t *rowCount,
                                          SalesRecord **rows, int32_t opaque1, HostTable *table,
                                          int32_t *listHandleRef, FILE *stream, int32_t listParam,
                                          int32_t subcode, int32_t opaque2);

// The host's own handler, saved while the hook is in.
extern SalesHandler SavedSalesHandler;
