// What every part of one soak run shares: the seed and its one random
// sequence, the story of the steps that a failure tells, the counts, and
// where the host's table objects and the loaded plug-in lie.  The parts draw
// from the sequence in the order the steps run, so a seed replays exactly.
#pragma once

#include <windows.h>

#include <cstdint>
#include <deque>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "hostile_host.h"
#include "standin_log.h"
#include "standin_ordinals.h"
#include "tarvok_control.h"

namespace soak {

using Record = std::vector<uint8_t>;

constexpr DWORD kAbandoned = 0xC06D007F;
// A host function that fails inside raises this, with its ordinal in the low
// half, so that the host knows which call the exception came from.
constexpr DWORD kHostFailure = 0xE0500000;

// The host functions the plug-in calls.
constexpr uint32_t kCalledOrdinals[] = {
    kHostInterfaceVersion, kHostAddDialogHandler, kHostRemoveDialogHandler, kHostShowError, kHostMessage,
    kHostMessageF, kHostConvertText, kHostGetTable, kHostDialogFieldText, kHostSendCode, kHostProfileValue,
    kHostRunDialog, kHostLineFileNumber, kHostLineFileName, kHostPrepareTable, kHostOpenTableFile, kHostReadRecord,
    kHostRecordValid, kHostCloseFiles, kHostWriteRecord, kHostUpdateBegin, kHostReloadList, kHostListInfo,
    kHostSetListInfo, kHostFileControl, kHostArrangeList, kHostUpdateEnd, kHostRefresh, kHostTemplateDialog,
    kHostRemarksInit, kHostRemarksDone, kHostRemarksLoad, kHostRemarksStore};
constexpr int32_t kFields[] = {TARVOK_FIELD_NUMBER, TARVOK_FIELD_ISSUE_DATE, TARVOK_FIELD_SALE_DATE,
                               TARVOK_FIELD_CUSTOMER};

int16_t Low16(uint32_t value);
uint32_t Raw(const void *p);
bool IsBlank(const Record &r);
std::string Hex(uint32_t v);
std::string Format(const char *format, ...) __attribute__((format(printf, 1, 2)));
// Which module an address lies in, for a failure message.
std::string ModuleOf(const void *address);

using standin::LogEntry;
using standin::ReadLog;

class SoakRun {
 public:
  explicit SoakRun(uint32_t seed) : seed_(seed), random_(seed) {}

  // ---- randomness -----------------------------------------------------------
  bool Chance(double p) { return std::uniform_real_distribution<double>(0, 1)(random_) < p; }
  int Pick(int n) { return n <= 0 ? 0 : std::uniform_int_distribution<int>(0, n - 1)(random_); }
  uint32_t Any() { return static_cast<uint32_t>(random_()); }
  template <typename T, size_t N>
  T PickOf(const T (&items)[N]) {
    return items[Pick(static_cast<int>(N))];
  }
  std::string RandomText(size_t length);

  // ---- the story ------------------------------------------------------------
  uint32_t seed() const { return seed_; }
  long step() const { return step_; }
  // Begins the next step, whose line the parts add to as it goes.
  void BeginStep();
  void EndStep();
  std::string &line() { return line_; }
  const std::deque<std::string> &trace() const { return trace_; }
  // The first failure only, with the last steps and the command that repeats the run.
  void Fail(const std::string &what);
  bool failed() const { return !out_.failure.empty(); }
  const std::string &failure() const { return out_.failure; }
  SoakCounts &counts() { return out_.counts; }
  const SoakOutcome &outcome() const { return out_; }

  // ---- the host and the plug-in ---------------------------------------------
  HMODULE host() const { return host_; }
  uint8_t *table(size_t i) const { return tables_[i]; }  // the objects of 44, 45, 62
  void FindTables();
  bool InPlugin(uintptr_t address) const { return address >= pluginBegin_ && address < pluginEnd_; }
  void SetPluginRange(uintptr_t begin, uintptr_t end) {
    pluginBegin_ = begin;
    pluginEnd_ = end;
  }
  // The sales table's command handler is the plug-in's.
  bool PluginInstalled() const;
  // The list position the cursor stands on, as the table object has it.
  int64_t CursorIndex() const;

 private:
  uint32_t seed_;
  std::mt19937 random_;
  long step_ = 0;
  std::string line_;
  std::deque<std::string> trace_;
  SoakOutcome out_;
  HMODULE host_ = GetModuleHandleA("TARVOK.DLL");
  uint8_t *tables_[3] = {};
  uintptr_t pluginBegin_ = 0, pluginEnd_ = 0;
};

}  // namespace soak
