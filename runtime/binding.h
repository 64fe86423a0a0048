// Lazy binding of host functions on their first call.
#pragma once

#include <cstdint>

#include "host/calling_forms.h"

// The 15 do-nothing substitutes: ZeroStubs[k] returns 0 and removes 4*k bytes.
extern "C" void *const ZeroStubs[15];

extern uint32_t IgnoreAllMissing;

void BindHostFunction(unsigned ordinal, void **slot);
int ReportMissingHostFunction(unsigned ordinal);
void ChooseZeroStub(unsigned ordinal, void **slot);

// Whether a missing host function gets a do-nothing substitute on Ignore: its
// ordinal's last two digits are 99, or a multiple of 4 up to 56.  The checker
// of a customer's program tells the user the same.
constexpr bool HasZeroStub(unsigned ordinal) {
  unsigned lastDigits = ordinal % 100;
  return lastDigits == 99 || (lastDigits % 4 == 0 && lastDigits <= 56);
}

// The shared binder tail's way in (host/host_stubs.S): binds the row's slot
// unless it was emptied before, and returns where the call goes on.
extern "C" void *HOST_CALLBACK EnterHostImport(unsigned ordinal, void **slot) HOST_PLAIN_SYMBOL(EnterHostImport);
