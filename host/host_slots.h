// The slot tables made by host/host_stubs.S, for the binding code in runtime/
// and for host objects that must bind ahead of an unwind.  The rest of the
// plug-in calls host functions by name (host/host_api.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "host/host_stub_sizes.h"

// Rows of host/host_imports.inc, counted at compile time.
inline constexpr int kHostSlotCount = 0
// Each row expands to one term of the sum: no parentheses around the sign.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define HOST_IMPORT(ordinal, name, form, popped, result, params, purpose) +1
#define HOST_RANGE(first, last) +((last) - (first) + 1)
// NOLINTEND(bugprone-macro-parentheses)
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

inline constexpr size_t kHostStubSize = HOST_STUB_SIZE;
inline constexpr size_t kHostBinderSize = HOST_BINDER_SIZE;

extern "C" void *HostSlotTable[];
extern "C" void *HostSlotTableEnd[];
extern "C" const uint8_t HostStubTable[];
extern "C" const uint8_t HostBinderTable[];
extern "C" const uint16_t HostOrdinalTable[];

// The rows of host/host_imports.inc as runs: a named row, or a range of
// declared-only ones.
struct HostRowRun {
  const char *name;  // null for a range
  int rows;
};
inline constexpr HostRowRun kHostRowRuns[] = {
#define HOST_IMPORT(ordinal, name, form, popped, result, params, purpose) {#name, 1},
#define HOST_RANGE(first, last) {nullptr, (last) - (first) + 1},
#include "host/host_imports.inc"
#undef HOST_IMPORT
#undef HOST_RANGE
};

constexpr int HostRowNamed(std::string_view name) {
  int row = 0;
  for (const HostRowRun &run : kHostRowRuns) {
    if (run.name && name == run.name) return row;
    row += run.rows;
  }
  return -1;
}

// The row of each named host function: HostSlotTable[kHostRowOf_HostConvertText]
// is its slot.
#define HOST_IMPORT(ordinal, name, form, popped, result, params, purpose) \
  inline constexpr int kHostRowOf_##name = HostRowNamed(#name);   \
  static_assert(kHostRowOf_##name >= 0);
#define HOST_RANGE(first, last)
#include "host/host_imports.inc"
#undef HOST_IMPORT
#undef HOST_RANGE

// Binds the row's slot now, as the first call through it would: the lookup
// and, for a missing function, the box; a slot that ends up emptied ends the
// call here, as a call through it would.  A bound slot is left as it is.
// For code that must not meet a first binding later, inside an unwind.
// Implemented by the binding (runtime/binding.cpp).
void BindHostImportNow(int row);
