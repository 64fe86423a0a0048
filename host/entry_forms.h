// What a host calls in the plug-in, typed once: the three entry points, the
// table command handler and the dialog callbacks.  The plug-in, the stand-in
// host and the tests all take these types from here.
#pragma once

#include <cstdint>
#include <cstdio>

#include "host/calling_forms.h"

// 30001: a start with the host's value, a stop with none; the description
// is copied into the buffer when one is given.
using Entry30001Routine = int32_t(HOST_CALLBACK *)(void *hostValue, char *descriptionBuffer);
// 30008: the report (non-zero) or the installation notice (0).
using Entry30008Routine = int32_t(HOST_CALLBACK *)(int32_t request);
// 30009: takes nothing; a host that passes something removes it again.
using Entry30009Routine = void(HOST_FORM_P *)();

// A table's command handler: eleven 32-bit stack slots.  Each side names its
// own view of the rows, the table object and the two slots it does not read.
template <typename Record, typename Table, typename Opaque = int32_t>
using TableCommandHandlerOf = int32_t(HOST_CALLBACK *)(int32_t command, int32_t context, int32_t *rowCount,
                                                       Record **rows, Opaque opaque1, Table *table,
                                                       int32_t *listHandleRef, FILE *stream, int32_t listParam,
                                                       int32_t subcode, Opaque opaque2);

using HostDialogCallback = int32_t(HOST_CALLBACK *)(int32_t actionCode, int32_t eventCode);
