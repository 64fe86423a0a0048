// A window into the plug-in's slot table for tests of the binding: the same
// objects as Merokast.dll, plus a few named exports that the real DLL lacks.
#include <windows.h>
#include <delayimp.h>

#include <cstdint>

#include "host/host_slots.h"

// The call stub of the `occurrence`-th row declaring `ordinal`, or null.
extern "C" const void *ProbeStub(unsigned ordinal, int occurrence) {
  for (int row = 0; row < kHostSlotCount; ++row)
    if (HostOrdinalTable[row] == ordinal && occurrence-- == 0) return HostStubTable + row * kHostStubSize;
  return nullptr;
}

// The slot of that row, so a test can see what it holds.
extern "C" void **ProbeSlot(unsigned ordinal, int occurrence) {
  for (int row = 0; row < kHostSlotCount; ++row)
    if (HostOrdinalTable[row] == ordinal && occurrence-- == 0) return &HostSlotTable[row];
  return nullptr;
}

extern "C" int ProbeSlotCount() { return static_cast<int>(HostSlotTableEnd - HostSlotTable); }

// Slots that no longer point at their own binder.
extern "C" int ProbeBoundSlots() {
  int bound = 0;
  for (int row = 0; row < kHostSlotCount; ++row)
    if (HostSlotTable[row] != HostBinderTable + row * kHostBinderSize) ++bound;
  return bound;
}

// The ordinal a row declares, or 0 past the last row.
extern "C" unsigned ProbeRowOrdinal(int row) { return row >= 0 && row < kHostSlotCount ? HostOrdinalTable[row] : 0; }

// The delay-load notification hook as the attach work left it.
extern "C" const void *ProbeDelayLoadHook() { return reinterpret_cast<const void *>(__pfnDliNotifyHook2); }
