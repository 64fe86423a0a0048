// The plug-in's handler in front of the host's sales-documents handler.
#include "host/host_api.h"
#include "runtime/layout_check.h"
#include "runtime/texts.h"
#include "wz_import/pending_invoice.h"
#include "wz_import/wz_import.h"

SalesHandler SavedSalesHandler;

namespace {

// Set while the hook is in, so a second install never saves our own handler.
HostTable *SalesTable;

// The hook's own size guard, apart from the layout check's record.
LayoutDescriptor HookLayout = {kSalesRecordSize, 0, nullptr, nullptr};
bool HookLayoutFilled;

int32_t RefuseTable(HostTable *table) {
  if (!HookLayoutFilled) {
    HookLayoutFilled = true;
    HookLayout.hostSize = table ? table->recordSize : 0;
    HookLayout.tableName = kSalesTableName;
    HookLayout.next = nullptr;
  }
  return AddMismatch(&HookLayout);
}

int32_t InstallSalesTableHook() {
  if (SalesTable) return 0;
  HostTable *table = HostGetTable(kSalesTable);
  if (!table || table->recordSize != kSalesRecordSize) return RefuseTable(table);
  // Without a handler of the host's there is nothing to pass commands on to.
  if (!table->commandHandler) return -1;
  SalesTable = table;
  SavedSalesHandler = table->commandHandler;
  table->commandHandler = SalesCommandHandler;
  return 0;
}

int32_t RemoveSalesTableHook() {
  if (!SalesTable) return 0;
  SalesTable->commandHandler = SavedSalesHandler;
  SalesTable = nullptr;
  return 0;
}

}  // namespace

int32_t SetSalesTableHook(int32_t install) {
  return install ? InstallSalesTableHook() : RemoveSalesTableHook();
}
