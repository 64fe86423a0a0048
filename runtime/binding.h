// Lazy binding of host functions on their first call.
#pragma once

#include <cstdint>

// The 15 do-nothing substitutes: ZeroStubs[k] returns 0 and removes 4*k bytes.
extern "C" void *const ZeroStubs[15];

extern uint32_t IgnoreAllMissing;

void BindHostFunction(unsigned ordinal, void **slot);
int ReportMissingHostFunction(unsigned ordinal);
void ChooseZeroStub(unsigned ordinal, void **slot);
