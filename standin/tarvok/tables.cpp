// The host's table objects and settings, and the reset to a fitting host.
#include <string.h>

#include "host_state.h"

namespace tarvok {
namespace {

HostSettings settings;

TableSlot tables[] = {
    {TARVOK_TABLE_SALES, "Tspr", TARVOK_SALES_RECORD},
    {TARVOK_TABLE_LINES, "Tspr_dok", TARVOK_LINE_RECORD},
    {TARVOK_TABLE_REMARKS, "uwagi", TARVOK_REMARK_RECORD},
};
// What HostLineFileName may hand back in place of the lines table.
TableSlot swapLines{TARVOK_TABLE_LINES, "Tspr_dok", TARVOK_LINE_RECORD};

// The object stays the same object for the plug-in; only a change of the
// guard-page mode makes a new one, so that it too ends at a guard page.
void MakeObject(TableSlot &slot) {
  if (slot.object && slot.objectInGuardMode != GuardPages()) {
    HostRelease(slot.object->recordBuffer);
    HostRelease(slot.object);
    slot.object = nullptr;
  }
  if (!slot.object) {
    slot.object = static_cast<HostTable *>(HostAllocate(sizeof(HostTable)));
    slot.objectInGuardMode = GuardPages();
  }
}

}  // namespace

HostSettings &Settings() { return settings; }

TableSlot *FindTable(int32_t number) {
  for (TableSlot &slot : tables)
    if (slot.number == number) return &slot;
  return nullptr;
}

TableSlot *FindTableObject(const void *object) {
  if (!object) return nullptr;
  for (TableSlot &slot : tables)
    if (slot.object == object) return &slot;
  return swapLines.object == object ? &swapLines : nullptr;
}

TableSlot &SwapLinesTable() { return swapLines; }

namespace {

// A buffer as large as the records the host claims (its own file records
// when it claims none); the host's own copies into it are bounded by it.
void SetRecordSize(TableSlot &slot, int32_t recordSize) {
  HostTable *t = slot.object;
  t->recordSize = static_cast<int16_t>(recordSize);
  size_t size = t->recordSize > 0 ? static_cast<size_t>(t->recordSize) : static_cast<size_t>(slot.fileRecordSize);
  HostRelease(t->recordBuffer);
  t->recordBuffer = static_cast<uint8_t *>(HostAllocate(size));
  slot.bufferSize = t->recordBuffer ? size : 0;
}

void ResetTable(TableSlot &slot) {
  MakeObject(slot);
  HostTable *t = slot.object;
  uint8_t *buffer = t->recordBuffer;
  memset(t, 0, sizeof *t);
  t->recordBuffer = buffer;
  t->value = static_cast<int16_t>(slot.number);
  t->number = static_cast<int16_t>(slot.number);
  strncpy(t->name, slot.name, sizeof t->name - 1);
  t->screenTop = 3;
  t->cursorRow = t->screenTop;  // the cursor on the list's first entry
  if (slot.number == TARVOK_TABLE_SALES) t->handler = HostSalesHandler;
  slot.present = true;
  SetRecordSize(slot, slot.fileRecordSize);
}

}  // namespace

void ResetTables() {
  for (TableSlot &slot : tables) ResetTable(slot);
  ResetTable(swapLines);
  RebuildRows();
}

uint32_t Widen16(int32_t value) {
  return (static_cast<uint32_t>(settings.upperHalf) << 16) | (static_cast<uint32_t>(value) & 0xFFFFu);
}

int16_t LowSigned16(uint32_t value) { return static_cast<int16_t>(value & 0xFFFFu); }

}  // namespace tarvok

using namespace tarvok;

extern "C" {

void TarvokReset(void) {
  settings = HostSettings{};
  ResetTables();
  RestoreMissingExports();
  ClearDialogs();
  ClearAnswers();
  ClearForcedResults();
  ClearProfileReadAnswers();
  ClearLog();
}

void TarvokSetInterfaceLevel(int32_t level) { settings.level = level; }

int TarvokSetTable(int32_t number, int present, int32_t recordSize) {
  TableSlot *slot = FindTable(number);
  if (!slot) return -1;
  slot->present = present != 0;
  SetRecordSize(*slot, recordSize);
  return 0;
}

void TarvokSetUpperHalf(uint16_t bits) { settings.upperHalf = bits; }
void TarvokSetHandlerResult(int32_t result) { settings.handlerResult = result; }
void TarvokSetDialogHandlerResult(int32_t dialogId, int32_t result) { settings.dialogHandlerResults[dialogId] = result; }
void TarvokSetEmptyLineFileName(int on) { settings.emptyLineFileName = on != 0; }
void TarvokSetLinesTableSwap(int on) { settings.swapLinesTable = on != 0; }
void TarvokSetPrepareMovesLinesBuffer(int on) { settings.prepareMovesLinesBuffer = on != 0; }

}  // extern "C"
