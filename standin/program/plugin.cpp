/*
 * Loads the plug-in DLL, finds its two entry points by ordinal and reports each call into it as an
 * Outcome: the exception that ended it, if any, and the number it returned. Load has to succeed
 * before Start or Stop, which call through the stored 30001 pointer without testing it. Start and
 * Stop also keep the running flag, and DescribeException puts a failed Outcome into words.
 */
#include "plugin.h"

#include <cstring>

#include "data_folder.h"
#include "host/entry_forms.h"
#include "host_setup.h"
#include "tarvok_control.h"

namespace tarvokhost {
namespace {

// The program's own value is opaque to the plug-in; any non-null value starts it.
void *const kHostValue = reinterpret_cast<void *>(intptr_t{1});

void *EntryPoint(HMODULE module, WORD ordinal) {
  // MAKEINTRESOURCEA puts the ordinal in the pointer's low word, which GetProcAddress reads as an
  // ordinal and not as a name. An ordinal that is not exported gives null.
  return reinterpret_cast<void *>(GetProcAddress(module, MAKEINTRESOURCEA(ordinal)));
}

// Fills in the exception and fault only; result stays 0 until the caller copies in the local
// variable its lambda wrote.
template <class Body>
Outcome Guarded(Body &&body) {
  Outcome outcome;
  outcome.exception = CallGuarded(body, &outcome.fault);
  return outcome;
}

}  // namespace

bool Plugin::Load(const std::string &path, std::string *error) {
  module_ = LoadLibraryA(path.c_str());
  if (!module_) {
    *error = "cannot load the plug-in " + ShownPath(path) + " (error " + std::to_string(GetLastError()) +
             "); --check tells what is wrong with the file";
    return false;
  }
  char loaded[MAX_PATH] = {};
  DWORD n = GetModuleFileNameA(module_, loaded, sizeof loaded);
  // A return equal to the buffer size means the path was cut off, so that case falls back on the
  // path as given, just like a return of 0.
  std::string full = n && n < sizeof loaded ? std::string(loaded, n) : path;
  size_t slash = full.find_last_of("\\/");
  folder_ = slash == std::string::npos ? std::string() : full.substr(0, slash);
  fileName_ = slash == std::string::npos ? full : full.substr(slash + 1);
  entry30001_ = EntryPoint(module_, 30001);
  entry30008_ = EntryPoint(module_, 30008);
  // Only 30001 is required; Entry30008 handles the absence of its own routine.
  if (!entry30001_) {
    *error = "the plug-in " + ShownPath(path) + " has no entry point 30001";
    return false;
  }
  TarvokWatchImports(module_);
  TarvokLogClear();  // what loading did is no part of what the user does
  return true;
}

Outcome Plugin::Start(std::string *description) {
  char buffer[300];
  memset(buffer, 0, sizeof buffer);
  auto entry = reinterpret_cast<Entry30001Routine>(entry30001_);
  // Stays -1 if the call is abandoned, so the result cannot be taken for the 0 that means started.
  int32_t result = -1;
  Outcome outcome = Guarded([&] { result = entry(kHostValue, buffer); });
  outcome.result = result;
  // Looks at no more than 299 of the 300 bytes, so text without a closing zero still ends inside
  // the buffer.
  if (description) *description = std::string(buffer, strnlen(buffer, sizeof buffer - 1));
  running_ = !outcome.exception && result == 0;
  return outcome;
}

Outcome Plugin::Stop() {
  auto entry = reinterpret_cast<Entry30001Routine>(entry30001_);
  int32_t result = 0;
  Outcome outcome = Guarded([&] { result = entry(0, nullptr); });
  outcome.result = result;
  // Cleared whatever the call came to, even an exception or a nonzero result.
  running_ = false;
  return outcome;
}

Outcome Plugin::Entry30008(int32_t request) {
  Outcome outcome;
  if (!entry30008_) {
    outcome.result = -1;
    return outcome;
  }
  auto entry = reinterpret_cast<Entry30008Routine>(entry30008_);
  int32_t result = 0;
  outcome = Guarded([&] { result = entry(request); });
  outcome.result = result;
  return outcome;
}

Outcome Plugin::Command(int32_t command, int32_t subcode) {
  Outcome outcome;
  outcome.exception = TarvokGiveCommand(command, subcode, &outcome.result, &outcome.fault);
  return outcome;
}

std::string DescribeException(const Outcome &outcome) {
  char code[16];
  snprintf(code, sizeof code, "0x%08lX", outcome.exception);
  std::string out = std::string("structured exception ") + code;
  const StandinFault &f = outcome.fault;
  // The ordinal shares a union with the name pointer, so it may be read only when fImportByName is
  // false.
  if (outcome.exception == STANDIN_DELAY_LOAD_FAILURE && f.hasDelayLoadInfo && !f.delayLoad.dlp.fImportByName)
    return out + ": the plug-in's call of host function " + HostFunctionName(f.delayLoad.dlp.dwOrdinal) +
           " was abandoned";
  if (outcome.exception == STANDIN_DELAY_LOAD_FAILURE) return out + ": a call into " + f.dllName + " was abandoned";
  if (outcome.exception == EXCEPTION_ACCESS_VIOLATION) return out + " (access violation)";
  return out;
}

}  // namespace tarvokhost
