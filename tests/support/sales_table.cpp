#include "sales_table.h"

#include <cstring>

#include "tarvok_control.h"

uint8_t *SalesTableObject() {
  TarvokCommandArgs args{};
  TarvokGetCommandArgs(&args);
  return static_cast<uint8_t *>(args.table);
}

void *SalesHandlerField() {
  void *handler = nullptr;
  memcpy(&handler, SalesTableObject() + TARVOK_TABLE_HANDLER, sizeof handler);
  return handler;
}

void SetSalesHandlerField(void *handler) {
  memcpy(SalesTableObject() + TARVOK_TABLE_HANDLER, &handler, sizeof handler);
}
