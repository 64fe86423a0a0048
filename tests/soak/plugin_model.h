// What the host can know of the plug-in within one load: the host functions
// it looked up and found missing, whether the user chose Ignore in a
// missing-function box, and which host functions were set to raise; and the
// checks of the boxes, the lookups and the exceptions against that.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <set>
#include <vector>

#include "box_answerer.h"
#include "soak_run.h"

namespace soak {

class PluginModel {
 public:
  PluginModel(SoakRun &run, const standin::BoxAnswerer &boxes) : run_(run), boxes_(boxes) {}

  // A new load knows nothing yet; the boxes shown before it are not its own.
  void NewLoad();
  bool ignoreAll() const { return ignoreAll_; }
  bool NotFound(uint32_t ordinal) const { return notFound_.count(ordinal) != 0; }
  // A host function set to raise with its ordinal's low half.
  void ExpectRaise(uint32_t ordinal) { pending_.insert(ordinal & 0xFFFF); }

  void CheckBoxes();
  void CheckCode(DWORD code, uint32_t dliOrdinal, const char *where, const void *address = nullptr);
  void CheckLog(const std::vector<LogEntry> &log);

 private:
  SoakRun &run_;
  const standin::BoxAnswerer &boxes_;
  bool ignoreAll_ = false;
  bool interruptedBox_ = false;  // the box a HostConvertText box interrupted may still come
  uint32_t interruptedOrdinal_ = 0;
  std::set<uint32_t> lookedUp_;     // host ordinals the plug-in asked GetProcAddress for
  std::set<uint32_t> notFound_;     // ... and got null
  std::multiset<uint32_t> pending_; // host functions set to raise, not yet seen raising
  size_t boxesSeen_ = 0;
};

}  // namespace soak
