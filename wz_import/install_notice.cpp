// The installation notice, shown at each opportunity until the user turns it
// off; the switch lives in the host's profile store.
#include <cstdarg>
#include <cstdio>

#include "host/host_api.h"
#include "runtime/plugin.h"
#include "runtime/texts.h"
#include "wz_import/wz_import.h"

namespace {

constexpr uint16_t kProfileRead = 1;
constexpr uint16_t kProfileWrite = 2;
constexpr int32_t kNoticeDialog = 1668;

// A borrowed pointer to a zero-terminated text.
class TextRef {
 public:
  explicit TextRef(const char *text) : text_(text) {}
  const char *Text() const { return text_; }

 private:
  const char *text_;
};

// The host takes the values after the format as one argument list, so this
// wrapper must hand it a va_list.
// NOLINTNEXTLINE(cert-dcl50-cpp)
int16_t ProfileValue(uint16_t mode, const char *section, const char *key, const char *format, ...) {
  va_list values;
  va_start(values, format);
  int32_t result = HostProfileValue(mode, section, key, format, values);
  va_end(values);
  return LowSigned16(result);
}

// The caller sizes the destination for the whole result.
template <size_t N, typename... Values>
int FormatText(char (&destination)[N], TextRef format, Values... values) {
  return snprintf(destination, N, format.Text(), values...);
}

constexpr size_t kNoticeSize = sizeof kInstallNoticeFormat - 2 + sizeof kPluginDescription - 1;
static_assert(kNoticeSize == 101 + 1);

}  // namespace

int32_t ShowInstallNotice() {
  int16_t askAgain = 0;
  if (ProfileValue(kProfileRead, kProfileSection, kProfileKey, kProfileFormat, &askAgain) != 0) askAgain = 0;
  if (askAgain != 0) return 0;

  char description[sizeof kPluginDescription];
  TextRef copied(CopyPluginDescription(description));
  char notice[kNoticeSize];
  FormatText(notice, TextRef(kInstallNoticeFormat), copied.Text());
  HostRunDialog(kNoticeDialog, &askAgain, nullptr, notice);
  ProfileValue(kProfileWrite, kProfileSection, kProfileKey, kProfileFormat, static_cast<int32_t>(askAgain));
  return 0;
}
