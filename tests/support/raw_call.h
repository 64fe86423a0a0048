// Calls a routine the way machine code does, for tests of calling forms: the
// arguments as pushed words, ECX and EDX as chosen, the stack at a chosen
// alignment, and afterwards how much of the stack the callee removed and
// which registers it did not keep.
#pragma once

#include <cstdint>
#include <vector>

#include "host/calling_forms.h"

struct RawCallOutcome {
  int32_t bytesLeft;
  uint32_t registersChanged;
};

extern "C" uint32_t HOST_FORM_P CallPushingWords(const void *target, uint32_t ecx, uint32_t edx,
                                             const uint32_t *words, uint32_t count, uint32_t entryAlignment,
                                             RawCallOutcome *outcome);

// Bits of RawCallResult::registersChanged.
inline constexpr uint32_t kEbxChanged = 1, kEsiChanged = 2, kEdiChanged = 4;

struct RawCallResult {
  uint32_t eax = 0;
  int32_t bytesLeft = 0;          // pushed bytes the callee did not remove
  uint32_t registersChanged = 0;  // kEbxChanged, kEsiChanged, kEdiChanged
};

// entryAlignment: ESP modulo 16 when the callee starts, its return address
// on top; 12 is what a caller that keeps 16-byte alignment gives.
inline RawCallResult CallRaw(const void *target, const std::vector<uint32_t> &words, uint32_t ecx = 0,
                             uint32_t edx = 0, uint32_t entryAlignment = 12) {
  RawCallOutcome outcome{};
  RawCallResult result;
  result.eax = CallPushingWords(target, ecx, edx, words.data(), static_cast<uint32_t>(words.size()),
                                entryAlignment, &outcome);
  result.bytesLeft = outcome.bytesLeft;
  result.registersChanged = outcome.registersChanged;
  return result;
}
