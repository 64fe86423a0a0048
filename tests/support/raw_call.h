// Calls a routine the way machine code does, for tests of calling forms: the
// arguments as pushed words, ECX and EDX as chosen, and afterwards how much of
// the stack the callee removed.
#pragma once

#include <cstdint>
#include <vector>

extern "C" uint32_t __cdecl CallPushingWords(const void *target, uint32_t ecx, uint32_t edx,
                                             const uint32_t *words, uint32_t count, int32_t *bytesLeft);

struct RawCallResult {
  uint32_t eax = 0;
  int32_t bytesLeft = 0;  // pushed bytes the callee did not remove
};

inline RawCallResult CallRaw(const void *target, const std::vector<uint32_t> &words, uint32_t ecx = 0,
                             uint32_t edx = 0) {
  RawCallResult result;
  result.eax = CallPushingWords(target, ecx, edx, words.data(), static_cast<uint32_t>(words.size()),
                                &result.bytesLeft);
  return result;
}
