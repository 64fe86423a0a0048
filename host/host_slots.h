// The slot tables made by host/host_stubs.S, for the binding code in runtime/.
// Nothing outside runtime/ needs them: the rest of the plug-in calls host
// functions by name (host/host_api.h).
#pragma once

#include <cstddef>
#include <cstdint>

// Rows of host/host_imports.inc, counted at compile time.
inline constexpr int kHostSlotCount = 0
#define HOST_IMPORT(ordinal, name, form, popped, result, params, purpose) +1
#define HOST_RANGE(first, last) +((last) - (first) + 1)
#include "host/host_imports.inc"
#undef HOST_IMPORT
#undef HOST_RANGE
    ;

// The stack bytes each called host function removes, as its declared form says.
struct DeclaredForm {
  uint16_t ordinal;
  uint8_t poppedBytes;
};
inline constexpr DeclaredForm kDeclaredForms[] = {
#define HOST_IMPORT(ordinal, name, form, popped, result, params, purpose) {ordinal, popped},
#define HOST_RANGE(first, last)
#include "host/host_imports.inc"
#undef HOST_IMPORT
#undef HOST_RANGE
};

inline constexpr size_t kHostStubSize = 8;
inline constexpr size_t kHostBinderSize = 5;

extern "C" void *HostSlotTable[];
extern "C" void *HostSlotTableEnd[];
extern "C" const uint8_t HostStubTable[];
extern "C" const uint8_t HostBinderTable[];
extern "C" const uint16_t HostOrdinalTable[];

// Slots of the host functions that the binding itself calls.
#define HOST_IMPORT(ordinal, name, form, popped, result, params, purpose) extern "C" void *HostSlot_##name;
#define HOST_RANGE(first, last)
#include "host/host_imports.inc"
#undef HOST_IMPORT
#undef HOST_RANGE
