#include "plugin_model.h"

#include <cstdlib>
#include <string>

namespace soak {

void PluginModel::NewLoad() {
  ignoreAll_ = false;
  interruptedBox_ = false;
  lookedUp_.clear();
  notFound_.clear();
  pending_.clear();
  boxesSeen_ = boxes_.shown().size();
}

// A box only for a function the plug-in found missing, and none after an
// Ignore, but for one: the converter of the box's text is bound while a box
// is being composed, so a missing HostConvertText brings its box first, and
// the box it interrupted still comes after an Ignore in it.
void PluginModel::CheckBoxes() {
  const std::vector<standin::ShownBox> &shown = boxes_.shown();
  for (; boxesSeen_ < shown.size(); ++boxesSeen_) {
    const standin::ShownBox &box = shown[boxesSeen_];
    ++run_.counts().boxes;
    size_t at = box.text.find("brak wpisu ");
    uint32_t ordinal = at == std::string::npos ? 0 : static_cast<uint32_t>(atoi(box.text.c_str() + at + 11));
    if (!notFound_.count(ordinal)) run_.Fail("a missing-function box for a function not found missing: " + box.text);
    if (ignoreAll_) {
      if (interruptedBox_ && !interruptedOrdinal_) interruptedOrdinal_ = ordinal;
      if (!interruptedBox_ || ordinal != interruptedOrdinal_)
        run_.Fail("a missing-function box after the user chose Ignore: " + box.text);
      if (box.answer != IDRETRY) interruptedBox_ = false;
    } else if (box.answer == IDIGNORE) {
      ignoreAll_ = true;
      interruptedBox_ = ordinal == kHostConvertText;
      interruptedOrdinal_ = 0;
    }
  }
}

void PluginModel::CheckCode(DWORD code, uint32_t dliOrdinal, const char *where, const void *address) {
  if (code == 0) return;
  if (code == kAbandoned) {
    ++run_.counts().abandoned;
    if (!notFound_.count(dliOrdinal))
      run_.Fail(Format("%s ended in 0xC06D007F for ordinal %u, which the plug-in did not find missing", where, dliOrdinal));
    return;
  }
  if ((code & 0xFFFF0000u) == kHostFailure) {
    auto scheduled = pending_.find(code & 0xFFFF);
    if (scheduled == pending_.end()) {
      run_.Fail(Format("%s ended in %s, which no host function raised", where, Hex(code).c_str()));
      return;
    }
    pending_.erase(scheduled);
    ++run_.counts().hostExceptions;
    return;
  }
  run_.Fail(Format("%s ended in an unexpected exception %s, %s", where, Hex(code).c_str(), ModuleOf(address).c_str()));
}

// The plug-in's own lookups (its GetProcAddress import is watched), once per
// slot, and every exception the host caught from it: checked for every call
// into the plug-in.
void PluginModel::CheckLog(const std::vector<LogEntry> &log) {
  for (const LogEntry &e : log) {
    const TarvokCall &c = e.call;
    if (c.ordinal == TARVOK_EVENT_GET_PROC_ADDRESS && c.args[0] == Raw(run_.host()) && c.args[1] < 0x10000) {
      if (!lookedUp_.insert(c.args[1]).second)
        run_.Fail(Format("ordinal %u was looked up twice in one load", c.args[1]));
      if (c.hasResult && c.result == 0) notFound_.insert(c.args[1]);
    } else if (c.ordinal == TARVOK_EVENT_EXCEPTION) {
      CheckCode(c.args[0], c.args[2], "a call into the plug-in",
                reinterpret_cast<const void *>(static_cast<uintptr_t>(c.args[1])));
    }
  }
}

}  // namespace soak
