// The host's profile store: named values in sections, kept in a real file
// through the Windows private-profile functions, so that a value lasts from
// one run of the host program to the next.
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include "host_state.h"
#include "host_texts.h"

namespace tarvok {
namespace {

std::string profileFile;

// Reads that do their work and then answer a result of the test's choice.
std::vector<ScriptedValue> readAnswers;

enum ProfileResult : int32_t { kDone = 0, kNoEntry = 1, kUnsupported = 2, kUnreadable = 3, kNotWritten = 4, kBadMode = 5 };

// The one conversion of a profile format: its letter and whether it is long.
bool ParseConversion(const char *format, char *conversion, bool *isLong) {
  const char *p = format ? strchr(format, '%') : nullptr;
  if (!p) return false;
  *isLong = false;
  for (++p; *p && strchr("-+ #0123456789hl", *p); ++p)
    if (*p == 'l') *isLong = true;
  *conversion = *p;
  return *p != '\0';
}

// Fills the caller's variable: 32 bits for a long conversion, else the
// host's 16 bits, no wider.
int32_t ReadValue(const char *text, const char *format, va_list values) {
  char conversion = 0;
  bool isLong = false;
  if (!ParseConversion(format, &conversion, &isLong) || !strchr("diux", conversion)) return kUnsupported;
  char *end = nullptr;
  long value = strtol(text, &end, conversion == 'x' ? 16 : conversion == 'i' ? 0 : 10);
  if (end == text) return kUnreadable;
  void *variable = va_arg(values, void *);
  if (!variable) return kUnsupported;
  if (isLong)
    *static_cast<int32_t *>(variable) = static_cast<int32_t>(value);
  else
    *static_cast<int16_t *>(variable) = static_cast<int16_t>(value);
  return kDone;
}

}  // namespace

void ClearProfileReadAnswers() { readAnswers.clear(); }

std::string &ProfileFile() {
  if (profileFile.empty()) {
    char path[MAX_PATH] = {};
    DWORD n = GetModuleFileNameA(HostModule(), path, sizeof path);
    char *slash = n && n < sizeof path ? strrchr(path, '\\') : nullptr;
    profileFile = slash ? std::string(path, static_cast<size_t>(slash - path + 1)) + kProfileFile : kProfileFile;
  }
  return profileFile;
}

}  // namespace tarvok

using namespace tarvok;

extern "C" {

// 52224 P (mode, section, key, format, va_list) -> 16-bit result, 0 when
// done; mode is 16-bit: 1 reads into the variable the list points at, 2 writes
// the value formatted.
int32_t HOST_FORM_P HostProfileValue(uint32_t mode, const char *section, const char *key, const char *format,
                                 va_list values) {
  Recorder rec(52224, {mode, Raw(section), Raw(key), Raw(format), Raw(values)});
  rec.Text(TARVOK_ROLE_ARG(1), section);
  rec.Text(TARVOK_ROLE_ARG(2), key);
  rec.Text(TARVOK_ROLE_ARG(3), format);
  if (values) rec.Extra(*reinterpret_cast<const uint32_t *>(values));
  RETURN_IF_FORCED(rec, int32_t);
  if (!section || !key || !format) return static_cast<int32_t>(rec.Finish(Widen16(kUnsupported)));
  const char *file = ProfileFile().c_str();
  char text[256];
  int32_t result = kBadMode;
  switch (static_cast<uint16_t>(mode)) {
    case 1: {
      static const char kAbsent[] = "\x01";  // no stored value is this
      GetPrivateProfileStringA(section, key, kAbsent, text, sizeof text, file);
      result = strcmp(text, kAbsent) == 0 ? kNoEntry : ReadValue(text, format, values);
      rec.Text(TARVOK_ROLE_RESULT, result == kNoEntry ? nullptr : text);
      if (auto answer = TakeScripted(readAnswers)) return static_cast<int32_t>(rec.Finish(*answer));
      break;
    }
    case 2:
      vsnprintf(text, sizeof text, format, values);
      rec.Text(TARVOK_ROLE_FORMATTED, text);
      result = WritePrivateProfileStringA(section, key, text, file) ? kDone : kNotWritten;
      break;
    default:
      break;
  }
  return static_cast<int32_t>(rec.Finish(Widen16(result)));
}

void TarvokSetProfileFile(const char *path) { profileFile = path ? path : ""; }

void TarvokSetProfileReadAnswer(int32_t nth, uint32_t result) { readAnswers.push_back({nth < 0 ? -1 : nth, result}); }

}  // extern "C"
