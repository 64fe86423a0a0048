// The soak's driver: loads the plug-in, calls its entry points, the dialog
// callbacks and the table commands in an order drawn from the seed, and after
// every call checks what it did against the model and the invariants.
#include "hostile_host.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "box_answerer.h"
#include "invariants.h"
#include "loaded_plugin.h"
#include "plugin_model.h"
#include "plugin_texts.h"
#include "random_host.h"
#include "soak_run.h"
#include "standin_describe.h"
#include "standin_guard.h"
#include "tarvok_control.h"
#include "watchdog.h"

namespace soak {
namespace {

// The description fills the host's buffer below to its last byte.
static_assert(sizeof kPluginDescription == 67);

// Holds one seeded run: the random source, the model, the randomized host and the loaded plug-in.
// Each call method follows the same course: draw the arguments, take a snapshot, queue box
// answers, call under a guard, then compare the log, boxes, fault and host state with what is
// allowed. A failed check is recorded in run_ and ends the loop in Run after the current step.
class HostileHost {
 public:
  explicit HostileHost(uint32_t seed) : run_(seed) {}

  SoakOutcome Run(int commands);

 private:
  void Step();
  void Reload();
  void Unload();
  void Start();
  void Stop();
  void Entry30008();
  void Entry30009();
  void DialogCall();
  void Command();
  void QueueBoxAnswers();
  // What every call into the plug-in is checked for first: its log, the
  // boxes it brought and the exception it may have ended in.
  void CheckCall(const StandinFault &fault, const char *call);
  // The host logs no exception event for its calls of the entry points.
  void CheckEntryCode(const StandinFault &fault, const char *call) {
    model_.CheckCode(fault.code, fault.hasDelayLoadInfo ? fault.delayLoad.dlp.dwOrdinal : 0, call);
  }
  Entry30001Routine Entry() const { return plugin_.Entry30001(); }

  // Members are constructed in this order: model_ takes references to run_ and boxes_, and host_
  // to run_ and model_, so those must stay declared first.
  SoakRun run_;
  standin::BoxAnswerer boxes_{IDABORT};
  PluginModel model_{run_, boxes_};
  RandomHost host_{run_, model_};
  LoadedPlugin plugin_;
  // The host's description buffer, ending right before a no-access page.
  static constexpr size_t kDescriptionSize = 67;
  std::unique_ptr<char, void (*)(void *)> description_{
      static_cast<char *>(TarvokAllocateGuarded(kDescriptionSize)), TarvokReleaseGuarded};
  // Only Command raises this count, so entry-point calls, dialog calls and host changes do not
  // bring the next reload nearer.
  int commandsSinceLoad_ = 0;
  int reloadAfter_ = 0;
};

// Tops the queue up to three before a call that may bring up message boxes. Answers left from
// earlier calls stay queued and count towards the three. Rolls 0 and 1 give Retry, 2 to 6 Ignore
// and the rest Abort.
void HostileHost::QueueBoxAnswers() {
  while (boxes_.unusedAnswers() < 3) {
    int roll = run_.Pick(10);
    boxes_.Answer(roll < 2 ? IDRETRY : roll < 7 ? IDIGNORE : IDABORT);
  }
}

void HostileHost::CheckCall(const StandinFault &fault, const char *call) {
  model_.CheckLog(ReadLog());
  model_.CheckBoxes();
  CheckFault(run_, fault, call);
}

// ---- entry points -----------------------------------------------------------------

void HostileHost::Start() {
  // Adding 1 keeps the value from being null, since a null first argument is what Stop passes to
  // the same entry point.
  void *hostValue = reinterpret_cast<void *>(static_cast<uintptr_t>(1 + run_.Pick(0x7FFFFFFE)));
  char *buffer = run_.Chance(0.8) ? description_.get() : nullptr;
  // Wipes the text of an earlier start, so the comparison below passes only if this start wrote
  // the description itself.
  if (buffer) memset(buffer, 0xEE, kDescriptionSize);
  Snapshot before = Take(run_);
  StandinFault fault;
  int32_t result = 0;
  QueueBoxAnswers();
  CallGuarded([&] { result = Entry()(hostValue, buffer); }, &fault);
  ++run_.counts().entryCalls;
  run_.line() += Format("start%s -> %d%s", buffer ? "" : " without buffer", static_cast<int>(result),
                        fault.code ? (" " + standin::DescribeFault(fault)).c_str() : "");
  CheckCall(fault, "the start");
  CheckEntryCode(fault, "the start");
  // After a fault, result still holds its initial value and says nothing, so it is judged only
  // when the call returned.
  if (!fault.code && result != 0 && result != -1) run_.Fail(Format("the start returned %d", static_cast<int>(result)));
  // Checked even when the start returned -1 or ended in an exception, so the plug-in has to fill
  // the buffer before anything in its start can fail. The comparison covers all 67 bytes,
  // terminator included.
  if (buffer && memcmp(buffer, kPluginDescription, sizeof kPluginDescription) != 0) run_.Fail("the start wrote another description");
  // True lets the sales table's handler bytes differ, as start and stop may change them; the other
  // calls pass false.
  CheckUnchanged(run_, before, "the start", true);
}

void HostileHost::Stop() {
  char *buffer = description_.get();
  memset(buffer, 0xEE, kDescriptionSize);
  Snapshot before = Take(run_);
  StandinFault fault;
  int32_t result = -1;
  QueueBoxAnswers();
  // The null first argument makes this a stop. The buffer is passed all the same, to show that a
  // stop leaves it alone.
  CallGuarded([&] { result = Entry()(nullptr, buffer); }, &fault);
  ++run_.counts().entryCalls;
  run_.line() += Format("stop -> %d", static_cast<int>(result));
  CheckCall(fault, "the stop");
  CheckEntryCode(fault, "the stop");
  if (!fault.code && result != 0) run_.Fail(Format("the stop returned %d", static_cast<int>(result)));
  for (size_t i = 0; i < kDescriptionSize; ++i)
    if (static_cast<uint8_t>(buffer[i]) != 0xEE) run_.Fail("the stop wrote into the description buffer");
  CheckUnchanged(run_, before, "the stop", true);
}

void HostileHost::Entry30008() {
  // About 40% zeros, 30% ones and 30% arbitrary values.
  int32_t request = run_.Chance(0.4) ? 0 : run_.Chance(0.5) ? 1 : static_cast<int32_t>(run_.Any());
  Snapshot before = Take(run_);
  StandinFault fault;
  int32_t result = -1;
  QueueBoxAnswers();
  CallGuarded([&] { result = plugin_.Entry30008()(request); }, &fault);
  ++run_.counts().entryCalls;
  run_.line() += Format("30008(%d) -> %d", static_cast<int>(request), static_cast<int>(result));
  CheckCall(fault, "entry 30008");
  CheckEntryCode(fault, "entry 30008");
  if (!fault.code && result != 0) run_.Fail(Format("entry 30008 returned %d", static_cast<int>(result)));
  CheckUnchanged(run_, before, "entry 30008", false);
}

void HostileHost::Entry30009() {
  Snapshot before = Take(run_);
  StandinFault fault;
  CallGuarded([&] { plugin_.Entry30009()(); }, &fault);
  ++run_.counts().entryCalls;
  run_.line() += "30009";
  model_.CheckLog(ReadLog());
  CheckFault(run_, fault, "entry 30009");
  CheckEntryCode(fault, "entry 30009");
  // This entry point must not reach the host at all. The log is cleared after every step, so a
  // single entry here can only come from this call.
  if (TarvokLogCount() != 0) run_.Fail("entry 30009 called the host");
  CheckUnchanged(run_, before, "entry 30009", false);
}

// The host opens dialog 350 or 1227 for a purpose of its own.
void HostileHost::DialogCall() {
  int32_t dialog = run_.Chance(0.5) ? 350 : 1227;
  // The yes answer and, below, the fill-fields event are drawn more often than chance would give,
  // since arbitrary 32-bit values would hardly ever hit them.
  int32_t action = run_.Chance(0.3) ? TARVOK_ANSWER_YES : static_cast<int32_t>(run_.Any());
  int32_t event = run_.Chance(0.4) ? TARVOK_FILL_FIELDS : static_cast<int32_t>(run_.Any());
  if (run_.Chance(0.1)) TarvokSetFieldAbsent(run_.PickOf(kFields), run_.Chance(0.5));
  Snapshot before = Take(run_);
  StandinFault fault;
  int32_t result = 0;
  QueueBoxAnswers();
  DWORD code = TarvokCallDialogHandler(dialog, action, event, &result, &fault);
  ++run_.counts().dialogCalls;
  run_.line() += Format("dialog %d (%s, %s) -> %d", static_cast<int>(dialog), Hex(static_cast<uint32_t>(action)).c_str(),
                        Hex(static_cast<uint32_t>(event)).c_str(), static_cast<int>(result));
  CheckCall(fault, "a dialog callback");
  if (!code && result != 0 && result != -1) run_.Fail(Format("the dialog callback returned %d", static_cast<int>(result)));
  CheckUnchanged(run_, before, "a dialog callback", false);
}

// ---- commands ---------------------------------------------------------------------

void HostileHost::Command() {
  // Of 100 rolls, 40 go to the fetch, 20 to the remark command, 10 to the document command with
  // any subcode, 5 to the remark subcode under an arbitrary command, and 25 to arbitrary pairs.
  int roll = run_.Pick(100);
  int32_t command;
  uint32_t subcode;
  if (roll < 40) {
    command = TARVOK_COMMAND_FETCH_WZ;
    subcode = run_.Any();
  } else if (roll < 60) {
    command = TARVOK_COMMAND_DOCUMENT;
    // Half the time random bits fill the upper half: a draw of 0x12345678 adds 0x12340000. The
    // command must still count as the remark command, as CheckCommand compares the low 16 bits
    // only.
    subcode = TARVOK_SUBCODE_REMARK | (run_.Chance(0.5) ? run_.Any() & 0xFFFF0000u : 0);
  } else if (roll < 70) {
    command = TARVOK_COMMAND_DOCUMENT;
    subcode = run_.Any();
  } else if (roll < 75) {
    command = static_cast<int32_t>(run_.Any());
    subcode = TARVOK_SUBCODE_REMARK;
  } else {
    command = static_cast<int32_t>(run_.Any());
    subcode = run_.Any();
  }
  run_.line() += Format("command %s/%s:", Hex(static_cast<uint32_t>(command)).c_str(), Hex(subcode).c_str());
  // Must precede the snapshot, or the host's own preparations would be taken for changes made by
  // the plug-in.
  host_.PrepareCommand();
  Snapshot before = Take(run_);
  int32_t result = 0;
  StandinFault fault;
  QueueBoxAnswers();
  // TarvokGiveCommand passes the subcode through the host's upper half; the
  // low half is what counts.
  DWORD code = TarvokGiveCommand(command, static_cast<int32_t>(subcode), &result, &fault);
  ++run_.counts().commands;
  ++commandsSinceLoad_;
  // Where a run that ends without a word (a hang inside Wine) got to.
  if (run_.counts().commands % 2000 == 0) {
    printf("soak: seed 0x%08X, %d commands done, step %ld\n", run_.seed(), run_.counts().commands, run_.step());
    // Without the flush, buffered output would be lost if the process were killed.
    fflush(stdout);
  }
  if (code) run_.line() += " -> " + standin::DescribeFault(fault);
  std::vector<LogEntry> log = ReadLog();
  model_.CheckLog(log);
  model_.CheckBoxes();
  CheckFault(run_, fault, "the command");
  // A non-zero code tells CheckCommand that the command was cut short, so it skips the checks on
  // the search and on the returned result.
  CheckCommand(run_, model_, before, log, {command, subcode, result, code, host_.handlerResult()});
}

// ---- loads ----------------------------------------------------------------------

void HostileHost::Unload() {
  // Nothing is loaded yet at the first Reload of a run.
  if (!plugin_.module()) return;
  StandinFault fault;
  int32_t result = 0;
  QueueBoxAnswers();
  CallGuarded([&] { result = Entry()(nullptr, nullptr); }, &fault);
  ++run_.counts().entryCalls;
  CheckCall(fault, "the stop before unloading");
  CheckEntryCode(fault, "the stop before unloading");
  // Done while the module is still mapped, because the watched imports belong to it.
  TarvokUnwatchImports();
  if (!plugin_.Unload()) run_.Fail("the plug-in stayed loaded after FreeLibrary");
}

// Replaces both the plug-in and the host's state. The old plug-in goes first, while the host it
// was attached to still exists, and the new one is loaded only after tables, settings and data are
// in place.
void HostileHost::Reload() {
  Unload();
  TarvokSetPrompter(nullptr, nullptr);
  TarvokReset();
  TarvokSetPrompter(RandomHost::Prompt, &host_);
  TarvokSetRecording(0);
  run_.FindTables();
  TarvokSetRecording(1);
  host_.Configure();
  host_.MakeData();
  if (!plugin_.Load(BuiltFilePath(kPluginFile))) {
    run_.Fail(Format("the plug-in did not load: %lu", GetLastError()));
    // Leaves the load unfinished; the recorded failure keeps Run from calling into it.
    return;
  }
  auto *dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(plugin_.module());
  // A module handle is the address of the image's DOS header, whose e_lfanew is the offset of the
  // NT headers. The 32-bit layout fits because the plug-in is a 32-bit DLL.
  auto *nt = reinterpret_cast<const IMAGE_NT_HEADERS32 *>(reinterpret_cast<const uint8_t *>(dos) + dos->e_lfanew);
  uintptr_t begin = reinterpret_cast<uintptr_t>(plugin_.module());
  // The end is exclusive: base 0x70EC0000 with an image size of 0x20000 gives 0x70EE0000.
  // CheckFault uses the range to tell whether an abandoned call's slot lies in the plug-in.
  run_.SetPluginRange(begin, begin + nt->OptionalHeader.SizeOfImage);
  if (TarvokWatchImports(plugin_.module()) != 2)
    run_.Fail("the plug-in's GetProcAddress and MessageBoxA imports are not watched");
  // Drops what the load itself logged, so the next call is checked against its own entries only.
  TarvokLogClear();
  model_.NewLoad();
  commandsSinceLoad_ = 0;
  // A fresh limit for each load, never below 200 commands.
  reloadAfter_ = 200 + run_.Pick(800);
  ++run_.counts().loads;
  run_.line() += Format("load %d", run_.counts().loads);
}

// ---- the run ----------------------------------------------------------------------

// One step: a reload when the load has had its commands, else a call into
// the plug-in or a change of the host, by a roll of 1000.
void HostileHost::Step() {
  if (commandsSinceLoad_ >= reloadAfter_) {
    Reload();
    return;
  }
  // The thresholds are cumulative: 30 rolls start, 20 stop, 10 and 5 call the other two entry
  // points, 30 call a dialog and 40 change the host. The remaining 865 give a command.
  int roll = run_.Pick(1000);
  if (roll < 30)
    Start();
  else if (roll < 50)
    Stop();
  else if (roll < 60)
    Entry30008();
  else if (roll < 65)
    Entry30009();
  else if (roll < 95)
    DialogCall();
  else if (roll < 110)
    host_.ChangeData();
  else if (roll < 125)
    host_.ChangeTables();
  else if (roll < 135)
    host_.ChangeMissing();
  else
    Command();
}

// Counts commands, not steps, so a run takes more steps than the number asked for. A set-up
// problem returns at once with zero counts and the reason as the failure.
SoakOutcome HostileHost::Run(int commands) {
  TarvokSetGuardPages(1);
  if (!boxes_.installed()) return {{}, "no window hook to answer message boxes"};
  if (!description_) return {{}, "no guarded buffer for the description"};
  Watchdog watchdog(run_);
  // The first load happens before the loop, because Step expects a loaded plug-in and a drawn
  // reload limit.
  Reload();
  while (run_.counts().commands < commands && !run_.failed()) {
    run_.BeginStep();
    watchdog.Saw(run_.step());
    Step();
    // Each step must start with an empty log, since the checks take every entry as the work of the
    // current call.
    TarvokLogClear();
    run_.EndStep();
  }
  // A plug-in that failed a check is not called again, not even to stop: the
  // caller ends the program (a damaged plug-in may hang in its detach).
  if (!run_.failed()) Unload();
  // The prompter holds a pointer to host_, which dies with this object, so it is taken back on
  // failure too.
  TarvokSetPrompter(nullptr, nullptr);
  host_.RemoveData();
  // Skipped after a failure, when the plug-in is still loaded and attached to the host's state.
  if (!run_.failed()) TarvokReset();
  return run_.outcome();
}

}  // namespace
}  // namespace soak

SoakOutcome RunHostileHost(uint32_t seed, int commands) { return soak::HostileHost(seed).Run(commands); }

// The nine arguments must keep the order of the format's placeholders; all are plain ints, so a
// swapped pair would compile unnoticed.
std::string Describe(const SoakCounts &c) {
  return soak::Format("%d commands, %d entry-point calls, %d dialog calls, %d loads, %d boxes answered, %d calls abandoned, "
                      "%d host exceptions passed back, %d confirmed fetches, %d reserved invoices blanked",
                      c.commands, c.entryCalls, c.dialogCalls, c.loads, c.boxes, c.abandoned, c.hostExceptions,
                      c.confirmedFetches, c.blanked);
}
