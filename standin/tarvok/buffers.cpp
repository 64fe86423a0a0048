// One allocator for every buffer the host hands the plug-in, so that in the
// guard-page mode each buffer ends right before a PAGE_NOACCESS page and a
// read or write one byte past it faults at once.
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include <map>

#include "host_state.h"

namespace tarvok {
namespace {

struct Allocation {
  void *base;
  bool guarded;
};

bool guardPages = false;
std::map<void *, Allocation> allocations;

constexpr size_t kPage = 4096;

void *AllocateGuarded(size_t size) {
  size_t dataPages = (size + kPage - 1) / kPage;
  if (dataPages == 0) dataPages = 1;
  size_t total = (dataPages + 1) * kPage;
  auto *base = static_cast<uint8_t *>(VirtualAlloc(nullptr, total, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
  if (!base) return nullptr;
  DWORD old = 0;
  if (!VirtualProtect(base + dataPages * kPage, kPage, PAGE_NOACCESS, &old)) {
    VirtualFree(base, 0, MEM_RELEASE);
    return nullptr;
  }
  void *buffer = base + dataPages * kPage - size;
  allocations[buffer] = {base, true};
  return buffer;
}

}  // namespace

void *HostAllocate(size_t size) {
  if (guardPages) return AllocateGuarded(size);
  void *buffer = calloc(1, size ? size : 1);
  if (buffer) allocations[buffer] = {buffer, false};
  return buffer;
}

void HostRelease(void *buffer) {
  auto it = allocations.find(buffer);
  if (it == allocations.end()) return;
  if (it->second.guarded)
    VirtualFree(it->second.base, 0, MEM_RELEASE);
  else
    free(it->second.base);
  allocations.erase(it);
}

void SetGuardPages(bool on) { guardPages = on; }
bool GuardPages() { return guardPages; }

}  // namespace tarvok

extern "C" void TarvokSetGuardPages(int on) { tarvok::SetGuardPages(on != 0); }
extern "C" void *TarvokAllocateGuarded(size_t size) { return tarvok::AllocateGuarded(size); }
extern "C" void TarvokReleaseGuarded(void *buffer) { tarvok::HostRelease(buffer); }
