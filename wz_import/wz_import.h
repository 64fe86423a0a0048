// The delivery-note import: what the start and stop sequences reach.
#pragma once

#include <cstdint>

#include "host/calling_forms.h"

// Non-zero installs the plug-in's handler in front of the host's sales-table
// handler, zero puts the host's back.  0, or -1 when the table does not fit.
int32_t SetSalesTableHook(int32_t install);

// Shows the installation notice unless the user has turned it off; always 0.
int32_t ShowInstallNotice();

int32_t HOST_CALLBACK Dialog350Callback(int32_t actionCode, int32_t eventCode);
int32_t HOST_CALLBACK Dialog1227Callback(int32_t actionCode, int32_t eventCode);
