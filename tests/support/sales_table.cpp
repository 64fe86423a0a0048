/*
 * Reads and writes the handler field through the table pointer in the host's command arguments,
 * which each call fetches anew.
 */
#include "sales_table.h"

#include <cstring>

#include "tarvok_control.h"

uint8_t *SalesTableObject() {
  TarvokCommandArgs args{};
  TarvokGetCommandArgs(&args);
  return static_cast<uint8_t *>(args.table);
}

void *SalesHandlerField() {
  return TarvokValueAt<void *>(SalesTableObject(), TARVOK_TABLE_HANDLER);
}

void SetSalesHandlerField(void *handler) {
  TarvokSetValueAt(SalesTableObject(), TARVOK_TABLE_HANDLER, handler);
}
