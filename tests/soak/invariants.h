// What the documented behaviour rules out, checked after every call into the
// plug-in against a snapshot taken right before it: an abandoned call without
// its record, a change outside a confirmed fetch, and for a command, the
// search for the reserved invoice, the remarks objects, the sales file, the
// host's bytes and the host's own handler.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "plugin_model.h"
#include "soak_run.h"
#include "standin_guard.h"

namespace soak {

// What a call could change, taken right before it.
struct Snapshot {
  std::vector<Record> file;
  std::vector<Record> tables;  // 44, 45, 62
  bool cursorOnEntry = false;
  int32_t cursorKey972 = 0, cursorDocument = 0;
  uint8_t **rows = nullptr;
  std::vector<std::pair<const uint8_t *, Record>> images;
  std::vector<std::pair<int32_t, int32_t>> listKeys;  // 972 and 976 of each list position
};

Snapshot Take(const SoakRun &run);

// A call that ended in an exception: an abandoned one as the standard
// delay-load helper ends a missing function.
void CheckFault(SoakRun &run, const StandinFault &fault, const char *call);
// Outside a confirmed fetch nothing of the host's changes.
void CheckUnchanged(SoakRun &run, const Snapshot &before, const char *call, bool handlerMayChange);

// What one command did, as the host saw it.
struct CommandCall {
  int32_t command;
  uint32_t subcode;
  int32_t result;
  DWORD code;             // the exception it ended in, or 0
  int32_t handlerResult;  // what the host's own handler returns
};
void CheckCommand(SoakRun &run, const PluginModel &model, const Snapshot &before, const std::vector<LogEntry> &log,
                  const CommandCall &call);

}  // namespace soak
