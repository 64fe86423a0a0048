// Watching the plug-in's own Windows imports: its import address table
// entries for kernel32 GetProcAddress and user32 MessageBoxA are pointed at
// recording wrappers that call the real functions.
#include <string.h>
#include <windows.h>

#include "host_state.h"
#include "standin_imports.h"

namespace tarvok {
namespace {

using GetProcAddressFn = FARPROC(WINAPI *)(HMODULE, LPCSTR);
using MessageBoxAFn = int(WINAPI *)(HWND, LPCSTR, LPCSTR, UINT);

// The wrappers call through these two pointers. TarvokWatchImports sets each one before it writes
// the matching wrapper into the table, so a wrapper in place has a function to call.
GetProcAddressFn realGetProcAddress = nullptr;
MessageBoxAFn realMessageBoxA = nullptr;

// What TarvokUnwatchImports needs to undo one write: the table entry and the pointer it held
// before.
struct Patch {
  void **entry;
  void *original;
};
std::vector<Patch> patches;

FARPROC WINAPI WatchedGetProcAddress(HMODULE module, LPCSTR name) {
  Recorder rec(TARVOK_EVENT_GET_PROC_ADDRESS, {Raw(module), Raw(name)});
  // A name whose upper 16 bits are zero is an ordinal, not an address: 0x0000002A asks for export
  // 42. Reading it as text would fault, so then only the raw argument is logged.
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
  // Windows ignores case in DLL names but not in the names of exports.
  for (const Watched &w : kWatched)
    if (_stricmp(w.dll, dll) == 0 && strcmp(w.function, function) == 0) return &w;
  return nullptr;
}

}  // namespace
}  // namespace tarvok

using namespace tarvok;

extern "C" {

int TarvokWatchImports(HMODULE plugin) {
  int patched = 0;
  for (const standin::NamedImport &import : standin::NamedImports(plugin)) {
    const Watched *w = FindWatched(import.dll, import.function);
    // An entry that already holds the wrapper is skipped. Saving it as the real function would
    // make the wrapper call itself without end, so watching the same plug-in twice patches nothing
    // the second time.
    if (!w || *import.entry == w->wrapper) continue;
    *w->real = *import.entry;
    if (!standin::WriteImportEntry(import.entry, w->wrapper)) continue;
    patches.push_back({import.entry, *w->real});
    ++patched;
  }
  return patched;
}

// The real-function pointers stay set, so a wrapper still running can finish its call.
void TarvokUnwatchImports(void) {
  for (auto it = patches.rbegin(); it != patches.rend(); ++it) standin::WriteImportEntry(it->entry, it->original);
  patches.clear();
}

}  // extern "C"
