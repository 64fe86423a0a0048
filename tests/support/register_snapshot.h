// Every register and the flags a routine is entered with (register_snapshot.S).
#pragma once

#include <cstdint>

#include "host/calling_forms.h"

enum RegisterIndex { kEax, kEcx, kEdx, kEbx, kEsi, kEdi, kEbp, kFlags, kRegisterCount };

extern "C" uint32_t RegistersAtEntry[kRegisterCount];
extern "C" uint32_t HOST_FORM_P RecordRegisters();
extern "C" void HOST_FORM_P CallWithRegisters(const void *target, const uint32_t values[kRegisterCount]);

// The flags an ordinary routine may be handed and must hand on: carry,
// parity, adjust, zero, sign, overflow, and direction (always clear at a call).
inline constexpr uint32_t kArithmeticFlags = 0x08D5;
inline constexpr uint32_t kDirectionFlag = 0x0400;
