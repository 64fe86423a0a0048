// The host functions of the stand-in host by ordinal, in the order of the
// host-interface table: the one list that the log's catalogue and the tests'
// tables of expected calls take their ordinals from.
#pragma once

#include <stdint.h>

// X(ordinal, name, form, args, result, extras), as HostFunctionInfo
// (standin_describe.h) describes each column.
#define STANDIN_HOST_FUNCTIONS(X) \
  X(51594, HostInterfaceVersion, 'H', "", "d", "")                                                       \
  X(52020, HostAddDialogHandler, 'H', "dialog:d callback:p", "d", "")                                    \
  X(52021, HostRemoveDialogHandler, 'H', "dialog:d", "d", "")                                            \
  X(52030, HostShowError, 'H', "text:t", "", "")                                                         \
  X(52028, HostMessage, 'H', "caption:t text:t flags:x", "c", "")                                        \
  X(52029, HostMessageF, 'P', "caption:t format:t flags:x", "c", "")                                     \
  X(52158, HostConvertText, 'H', "destination:p source:t from:w to:w", "d", "")                          \
  X(52256, HostGetTable, 'H', "table:d", "p", "")                                                        \
  X(52033, HostDialogFieldText, 'H', "field:x", "p", "")                                                 \
  X(52245, HostSendCode, 'H', "code:x", "", "")                                                          \
  X(52224, HostProfileValue, 'P', "mode:w section:t key:t format:t values:p", "w", "first value")        \
  X(52023, HostRunDialog, 'P', "dialog:d switch:p reserved:p text:t", "d", "switch before,switch after") \
  X(52003, HostLineFileNumber, 'H', "context:w", "d", "")                                                \
  X(51425, HostLineFileName, 'H', "number:d table:p name:p document:d", "d", "table before,table after") \
  X(52465, HostPrepareTable, 'H', "table:p mode:d", "d", "")                                             \
  X(50516, HostOpenTableFile, 'H', "context:w name:t table:p count:p", "p", "count")                     \
  X(52286, HostReadRecord, 'H', "list:x position:d table:p buffer:p stream:p", "d", "")                  \
  X(51476, HostRecordValid, 'H', "buffer:p table:p", "d", "")                                            \
  X(52302, HostCloseFiles, 'H', "status:d reserved:d stream:p reserved:d", "d", "stream before")         \
  X(52287, HostWriteRecord, 'H', "list:x position:d table:p buffer:p stream:p", "d", "")                 \
  X(52282, HostUpdateBegin, 'H', "stream:p", "d", "")                                                    \
  X(52292, HostReloadList, 'H', "list:x length:p param:d stream:p", "d", "count after")                  \
  X(52487, HostListInfo, 'H', "stream:p buffer:p list:x length:d mode:d", "d", "")                       \
  X(51523, HostSetListInfo, 'H', "table:p value:d", "d", "")                                             \
  X(52285, HostFileControl, 'H', "fd:d operation:d", "d", "")                                            \
  X(52293, HostArrangeList, 'H', "list:x length:d param:d", "d", "")                                     \
  X(52283, HostUpdateEnd, 'H', "stream:p", "d", "")                                                      \
  X(33197, HostRefresh, 'R', "", "d", "")                                                                \
  X(52026, HostTemplateDialog, 'P', "template:p field:d text:t reserved:d", "w", "")                     \
  X(22123, HostRemarksInit, 'M', "value:d", "", "")                                                      \
  X(22124, HostRemarksDone, 'M', "", "", "was alive")                                                    \
  X(22129, HostRemarksLoad, 'M', "document:d", "d", "")                                                  \
  X(22136, HostRemarksStore, 'M', "document:d", "d", "")                                                 \
  X(30005, HostTranslateException, 'P', "code:x pointers:p", "", "address")                              \
  X(30007, HostDelayLoadHook, 'H', "notification:d info:p", "p", "ordinal")

// kHostGetTable and the like.
enum HostOrdinal : int32_t {
// Turns one row of the list into one enumerator: the row X(52256, HostGetTable, 'H', "table:d",
// "p", "") becomes kHostGetTable = 52256, and the other four columns are dropped. The comma
// belongs to the macro because the rows have none between them; the one left after the last row is
// allowed in an enum. Commas inside a quoted column, as in "switch before,switch after", do not
// split the argument. The name column must stay a bare identifier for ## to join it to the k. A
// name used twice fails to compile, but an ordinal used twice compiles and gives two names one
// value.
#define STANDIN_HOST_ORDINAL(ordinal, name, form, args, result, extras) k##name = ordinal,
  // Each value is written out, so moving a row changes no constant. The values do not rise with
  // the order either (51594, 52020, 52021, 52030, 52028, ...), so they serve neither as an index
  // into the list nor as bounds of a range. The enum is unscoped: its names land in the global
  // namespace and convert to integers without a cast, and int32_t matches the ordinal field of
  // TarvokCall and HostFunctionInfo. A new row inside the list needs its closing backslash, or the
  // macro ends there and the rows below it become stray code.
  STANDIN_HOST_FUNCTIONS(STANDIN_HOST_ORDINAL)
#undef STANDIN_HOST_ORDINAL
};
