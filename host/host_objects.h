// The host's objects and records as far as the plug-in touches them.  Each
// offset is written once, here, and checked at compile time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "host/calling_forms.h"

struct HostTable;
struct SalesRecord;

// The host table's command handler: eleven 32-bit stack slots.  The two 16-bit
// values stay raw slots, so that passing a command on hands the host exactly
// what it gave.
using SalesHandler = int32_t(HOST_CALLBACK *)(int32_t command, int32_t context, int32_t *rowCount,
                                              SalesRecord **rows, int32_t opaque1, HostTable *table,
                                              int32_t *listHandleRef, FILE *stream, int32_t listParam,
                                              int32_t subcode, int32_t opaque2);

using HostDialogCallback = int32_t(HOST_CALLBACK *)(int32_t actionCode, int32_t eventCode);

// Of a 16-bit value in a 32-bit slot only the low half counts, as a signed value.
inline int16_t LowSigned16(int32_t slot) { return static_cast<int16_t>(slot & 0xFFFF); }

// The host's table object; only the named fields are ours to read or write.
struct HostTable {
  int16_t ownerValue;            //   0: handed to the host's remarks object
  uint8_t unused2[4];
  int16_t recordSize;            //   6
  void *recordBuffer;            //   8
  uint8_t unused12[68];
  int32_t listOrigin;            //  80: the cursor's record is rows[listTop + listCursor - listOrigin]
  int32_t listTop;               //  84
  int32_t listCursor;            //  88
  uint8_t unused92[12];
  SalesHandler commandHandler;   // 104
};
static_assert(offsetof(HostTable, ownerValue) == 0);
static_assert(offsetof(HostTable, recordSize) == 6);
static_assert(offsetof(HostTable, recordBuffer) == 8);
static_assert(offsetof(HostTable, listOrigin) == 80);
static_assert(offsetof(HostTable, listTop) == 84);
static_assert(offsetof(HostTable, listCursor) == 88);
static_assert(offsetof(HostTable, commandHandler) == 104);

// Host table numbers and the record sizes this plug-in was built for.
inline constexpr int32_t kSalesTable = 44;
inline constexpr int32_t kLinesTable = 45;
inline constexpr int32_t kRemarksTable = 62;
inline constexpr int32_t kSalesRecordSize = 980;
inline constexpr int32_t kLineRecordSize = 298;
inline constexpr int32_t kRemarkRecordSize = 2807;

// A sales document (table 44).  The texts may fill their whole field without a
// terminator; readers bound themselves by the field.
struct SalesRecord {
  uint8_t unused0[2];
  char text2[34];       //   2: at most 16 characters are taken
  char text36[185];     //  36: at most 16
  char text221[9];      // 221: at most 8
  char text230[742];    // 230: at most 8
  int32_t key972;       // 972: first half of the document's identity
  int32_t documentId;   // 976: keys the document's lines and remark
};
static_assert(offsetof(SalesRecord, text2) == 2);
static_assert(offsetof(SalesRecord, text36) == 36);
static_assert(offsetof(SalesRecord, text221) == 221);
static_assert(offsetof(SalesRecord, text230) == 230);
static_assert(offsetof(SalesRecord, key972) == 972);
static_assert(offsetof(SalesRecord, documentId) == 976);
static_assert(sizeof(SalesRecord) == kSalesRecordSize);

// A document line (table 45): opaque to the plug-in; the host judges it.
struct LineRecord {
  uint8_t bytes[kLineRecordSize];
};
static_assert(sizeof(LineRecord) == 298);

// A remark (table 62): the zero-terminated remark runs from 2005 to the record's end.
struct RemarkRecord {
  uint8_t unused0[2005];
  char remark[802];     // 2005: a zero first byte means no remark
};
static_assert(offsetof(RemarkRecord, remark) == 2005);
static_assert(sizeof(RemarkRecord) == kRemarkRecordSize);

// The host's remarks object (22123 to 22136): opaque to the plug-in, built by
// the host in storage the plug-in provides, all of whose bytes it may use.
struct HostRemarksObject {
  alignas(8) uint8_t bytes[25624];
};
static_assert(sizeof(HostRemarksObject) == 25624);
