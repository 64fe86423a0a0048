// Binding of host functions on their first call, the missing-function dialog
// and the ending of an abandoned call.
#include "runtime/binding.h"

#include <windows.h>
#include <delayimp.h>

#include <cstring>
#include <string_view>

#include "host/host_api.h"
#include "host/host_slots.h"
#include "runtime/plugin.h"
#include "runtime/texts.h"

uint32_t IgnoreAllMissing = 0;

namespace {

static_assert(kHostSlotCount == 2607);

// A slot left empty keeps pointing at its own binder, and its bit here makes
// the binder's tail abandon the call at once: every later call through it ends
// the same way, without a new lookup or dialog, and the tail knows which row
// it is, so the exception describes the right import.  The bits are changed
// with locked instructions: two threads emptying two slots of one word at once
// must both leave their bit.
uint32_t EmptiedSlots[(kHostSlotCount + 31) / 32];

unsigned SlotRow(void **slot) { return static_cast<unsigned>(slot - HostSlotTable); }

uint32_t *EmptiedWord(unsigned row) { return &EmptiedSlots[row / 32]; }
uint32_t EmptiedBit(unsigned row) { return 1u << (row % 32); }

bool IsEmptied(void **slot) {
  unsigned row = SlotRow(slot);
  return __atomic_load_n(EmptiedWord(row), __ATOMIC_ACQUIRE) & EmptiedBit(row);
}

void EmptySlot(void **slot) {
  unsigned row = SlotRow(slot);
  *slot = const_cast<uint8_t *>(HostBinderTable + row * kHostBinderSize);
  __atomic_fetch_or(EmptiedWord(row), EmptiedBit(row), __ATOMIC_SEQ_CST);
}

void FillSlot(void **slot, void *target) {
  unsigned row = SlotRow(slot);
  *slot = target;
  __atomic_fetch_and(EmptiedWord(row), ~EmptiedBit(row), __ATOMIC_SEQ_CST);
}

bool IsUnbound(void **slot) {
  return *slot == HostBinderTable + SlotRow(slot) * kHostBinderSize && !IsEmptied(slot);
}

// Static, so that the host's handler can read its record after the plug-in's
// stack is gone; one for each abandonment, taken in turn, so that a handler
// reads its own call even while other threads abandon theirs.  A record is
// used again only after 15 more abandonments.
constexpr unsigned kAbandonedRecords = 16;
DelayLoadInfo AbandonedImports[kAbandonedRecords];
unsigned AbandonedCount;

// Ends a call that has no host function to go to, the way the standard
// delay-load helper ends one.  The loop keeps a handler that continues anyway
// from falling back into the caller as though the host function had run.
[[noreturn, gnu::noinline, gnu::cold]] void AbandonHostCall(unsigned ordinal, void **slot) {
  DelayLoadInfo &info =
      AbandonedImports[__atomic_fetch_add(&AbandonedCount, 1, __ATOMIC_RELAXED) % kAbandonedRecords];
  info = DelayLoadInfo{};
  info.cb = sizeof info;
  info.ppfn = reinterpret_cast<FARPROC *>(slot);
  info.szDll = kHostLibraryName;
  info.dlp.fImportByName = FALSE;
  info.dlp.dwOrdinal = ordinal;
  info.hmodCur = HostModule;
  info.dwLastError = ERROR_PROC_NOT_FOUND;
  ULONG_PTR arguments[1] = {reinterpret_cast<ULONG_PTR>(&info)};
  for (;;)
    RaiseException(VcppException(ERROR_SEVERITY_ERROR, ERROR_PROC_NOT_FOUND), EXCEPTION_NONCONTINUABLE,
                   1, arguments);
}

// The box must come up even when the converter itself is missing: bind it
// here, outside the abandoning path, and leave the text as it is if there is
// nothing to call.
void ConvertForMessageBox(char *text) {
  void **slot = &HostSlotTable[kHostRowOf_HostConvertText];
  if (IsUnbound(slot)) BindHostFunction(HostOrdinalTable[kHostRowOf_HostConvertText], slot);
  if (IsEmptied(slot)) return;
  HostConvertText(text, text, 1, 3);
}

void ReplaceByte(char *text, char from, char to) {
  for (; *text; ++text)
    if (*text == from) *text = to;
}

// Room for the format with the longest module path GetModuleFileNameA gives
// (299), the longest ordinal and the description.
constexpr size_t kMessageSize =
    sizeof kMissingFunctionFormat - 6 + (sizeof PluginPath - 1) + 5 + (sizeof kPluginDescription - 1);

// Where the module path stands in the composed message: it comes first.
constexpr size_t kModuleTextAt = std::string_view(kMissingFunctionFormat).find("%s");
static_assert(kModuleTextAt != std::string_view::npos);

// The path is in the Windows code page already, not in the host's: the
// conversion of the whole message would show its letters wrong.  Its own
// bytes go back where the conversion kept every byte in its place.
void RestoreModuleText(char *message, size_t lengthBefore, const char *module) {
  if (strlen(message) != lengthBefore) return;
  // Into the middle of the message, whose own terminator stays where it is.
  memcpy(message + kModuleTextAt, module, strlen(module));  // NOLINT(bugprone-not-null-terminated-result)
}

}  // namespace

// An emptied slot ends the call.
void *HOST_CALLBACK EnterHostImport(unsigned ordinal, void **slot) {
  if (!IsEmptied(slot)) BindHostFunction(ordinal, slot);
  if (IsEmptied(slot)) AbandonHostCall(ordinal, slot);
  return *slot;
}

// Everything after a failed lookup, out of the binding's way.  The slot is
// emptied before the dialog: a call through it while the dialog is up is
// abandoned.
[[gnu::noinline, gnu::cold]] static void BindMissingHostFunction(unsigned ordinal, void **slot) {
  EmptySlot(slot);
  if (ReportMissingHostFunction(ordinal)) ChooseZeroStub(ordinal, slot);
}

void BindHostImportNow(int row) {
  void **slot = &HostSlotTable[row];
  if (IsUnbound(slot) || IsEmptied(slot)) EnterHostImport(HostOrdinalTable[row], slot);
}

// Reached only for a slot that is neither bound nor emptied.
void BindHostFunction(unsigned ordinal, void **slot) {
  FARPROC found = HostModule ? GetProcAddress(HostModule, MAKEINTRESOURCEA(ordinal)) : nullptr;
  if (!found) return BindMissingHostFunction(ordinal, slot);
  *slot = reinterpret_cast<void *>(found);
}

int ReportMissingHostFunction(unsigned ordinal) {
  if (IgnoreAllMissing) return 1;

  char module[sizeof PluginPath];
  if (!GetModuleFileNameA(PluginInstance, module, sizeof module)) lstrcpyA(module, kUnknownModule);
  module[sizeof module - 1] = '\0';  // a cut path may come back without its terminator
  char entry[12];
  wsprintfA(entry, "%u", ordinal);
  char description[sizeof kPluginDescription];
  CopyPluginDescription(description);

  char message[kMessageSize];
  wsprintfA(message, kMissingFunctionFormat, module, entry, description);
  char caption[sizeof kMissingFunctionCaption];
  memcpy(caption, kMissingFunctionCaption, sizeof caption);

  // A Windows message box knows nothing of the host's mark-up.
  ReplaceByte(message, kMarkupGroup, ' ');
  ReplaceByte(message, kMarkupName, ' ');
  size_t length = strlen(message);
  ConvertForMessageBox(message);
  RestoreModuleText(message, length, module);
  ConvertForMessageBox(caption);

  int answer;
  do answer = MessageBoxA(nullptr, message, caption, MB_TASKMODAL | MB_ICONERROR | MB_ABORTRETRYIGNORE);
  while (answer == IDRETRY);
  if (answer != IDIGNORE) return 0;
  IgnoreAllMissing = 1;
  return 1;
}

// The ordinal's last two digits give the substitute: 99 one for a caller-removes
// function, a multiple of 4 up to 56 the one that removes that many bytes.
// Where the plug-in knows the real form and it removes another number of
// bytes, the substitute follows the real form, so the caller's stack survives.
void ChooseZeroStub(unsigned ordinal, void **slot) {
  if (!HasZeroStub(ordinal)) return;
  unsigned popped = ordinal % 100 == 99 ? 0 : ordinal % 100;
  for (const DeclaredForm &form : kDeclaredForms)
    if (form.ordinal == ordinal) popped = form.poppedBytes;
  FillSlot(slot, ZeroStubs[popped / 4]);
}
