// Reading the stand-in host's log: one readable UTF-8 line per host call or
// host event, texts converted from Mazovia with the mark-up bytes shown.
#ifndef STANDIN_DESCRIBE_H
#define STANDIN_DESCRIBE_H

#include <stdint.h>

#include <string>

#include "standin_guard.h"

namespace standin {

// One host function or event kind.  args: space-separated "name:kind" with
// kind d (decimal), x (hex), p (pointer), t (text), w (16-bit value), c
// (16-bit code), o (name or ordinal); result: one kind or empty; extras:
// comma-separated names of the values in TarvokCall::extra.
struct HostFunctionInfo {
  int32_t ordinal;  // negative: a TARVOK_EVENT_* kind
  const char *name;
  char form;        // H, P, M, R; 'E' for an event
  const char *args;
  const char *result;
  const char *extras;
};

// Every entry, host functions first, in the order of the host-interface table.
const HostFunctionInfo *HostFunctionCatalog(int32_t *count);
const HostFunctionInfo *FindHostFunction(int32_t ordinal);

std::string DescribeCall(int32_t index);
// "0xC06D007F (abandoned host call: TARVOK.DLL ordinal 52158)" and the like.
std::string DescribeFault(const StandinFault &fault);

}  // namespace standin

#endif
