// Watching the plug-in's own Windows imports: its import address table
// entries for kernel32 GetProcAddress and user32 MessageBoxA are pointed at
// recording wrappers that call the real functions.
#include <string.h>
#include <windows.h>

#include "host_state.h"

namespace tarvok {
namespace {

using GetProcAddressFn = FARPROC(WINAPI *)(HMODULE, LPCSTR);
using MessageBoxAFn = int(WINAPI *)(HWND, LPCSTR, LPCSTR, UINT);

GetProcAddressFn realGetProcAddress = nullptr;
MessageBoxAFn realMessageBoxA = nullptr;

struct Patch {
  void **entry;
  void *original;
};
std::vector<Patch> patches;

FARPROC WINAPI WatchedGetProcAddress(HMODULE module, LPCSTR name) {
  Recorder rec(TARVOK_EVENT_GET_PROC_ADDRESS, {Raw(module), Raw(name)});
  if (reinterpret_cast<uintptr_t>(name) >> 16) rec.Text(TARVOK_ROLE_NAME, name, TARVOK_TEXT_ANSI);
  FARPROC result = realGetProcAddress(module, name);
  rec.Finish(Raw(reinterpret_cast<void *>(result)));
  return result;
}

int WINAPI WatchedMessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT flags) {
  Recorder rec(TARVOK_EVENT_MESSAGE_BOX, {Raw(owner), Raw(text), Raw(caption), flags});
  rec.Text(TARVOK_ROLE_ARG(1), text, TARVOK_TEXT_ANSI);
  rec.Text(TARVOK_ROLE_ARG(2), caption, TARVOK_TEXT_ANSI);
  int result = realMessageBoxA(owner, text, caption, flags);
  rec.Finish(static_cast<uint32_t>(result));
  return result;
}

bool WriteEntry(void **entry, void *value) {
  DWORD old = 0;
  if (!VirtualProtect(entry, sizeof *entry, PAGE_READWRITE, &old)) return false;
  *entry = value;
  DWORD ignored = 0;
  VirtualProtect(entry, sizeof *entry, old, &ignored);
  return true;
}

struct Watched {
  const char *dll;
  const char *function;
  void *wrapper;
  void **real;
};

const Watched kWatched[] = {
    {"kernel32.dll", "GetProcAddress", reinterpret_cast<void *>(WatchedGetProcAddress),
     reinterpret_cast<void **>(&realGetProcAddress)},
    {"user32.dll", "MessageBoxA", reinterpret_cast<void *>(WatchedMessageBoxA),
     reinterpret_cast<void **>(&realMessageBoxA)},
};

// The watched function a named import stands for, or NULL.
const Watched *FindWatched(const char *dll, const char *function) {
  for (const Watched &w : kWatched)
    if (_stricmp(w.dll, dll) == 0 && strcmp(w.function, function) == 0) return &w;
  return nullptr;
}

int PatchDescriptor(uint8_t *base, const IMAGE_IMPORT_DESCRIPTOR &import) {
  const char *dll = reinterpret_cast<const char *>(base + import.Name);
  if (!import.OriginalFirstThunk) return 0;  // no names to go by
  auto *names = reinterpret_cast<IMAGE_THUNK_DATA32 *>(base + import.OriginalFirstThunk);
  auto *entries = reinterpret_cast<void **>(base + import.FirstThunk);
  int patched = 0;
  for (size_t i = 0; names[i].u1.AddressOfData; ++i) {
    if (names[i].u1.Ordinal & IMAGE_ORDINAL_FLAG32) continue;
    auto *byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME *>(base + names[i].u1.AddressOfData);
    const Watched *w = FindWatched(dll, reinterpret_cast<const char *>(byName->Name));
    if (!w || entries[i] == w->wrapper) continue;
    *w->real = entries[i];
    if (!WriteEntry(&entries[i], w->wrapper)) continue;
    patches.push_back({&entries[i], *w->real});
    ++patched;
  }
  return patched;
}

}  // namespace
}  // namespace tarvok

using namespace tarvok;

extern "C" {

int TarvokWatchImports(HMODULE plugin) {
  if (!plugin) return 0;
  auto *base = reinterpret_cast<uint8_t *>(plugin);
  auto *nt = reinterpret_cast<IMAGE_NT_HEADERS32 *>(base + reinterpret_cast<IMAGE_DOS_HEADER *>(base)->e_lfanew);
  const IMAGE_DATA_DIRECTORY &dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (!dir.VirtualAddress) return 0;
  int patched = 0;
  for (auto *import = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR *>(base + dir.VirtualAddress); import->Name; ++import)
    patched += PatchDescriptor(base, *import);
  return patched;
}

void TarvokUnwatchImports(void) {
  for (auto it = patches.rbegin(); it != patches.rend(); ++it) WriteEntry(it->entry, it->original);
  patches.clear();
}

}  // extern "C"
