#include "hostile_host.h"

#include <windows.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "box_answerer.h"
#include "loaded_plugin.h"
#include "standin_describe.h"
#include "standin_guard.h"
#include "standin_temp_folder.h"
#include "tarvok_control.h"

namespace {

using Record = std::vector<uint8_t>;
using Entry30001Routine = int32_t(__stdcall *)(void *hostValue, char *descriptionBuffer);
using GetTableRoutine = void *(__stdcall *)(int32_t number);

constexpr DWORD kAbandoned = 0xC06D007F;
// A host function that fails inside raises this, with its ordinal in the low
// half, so that the host knows which call the exception came from.
constexpr DWORD kHostFailure = 0xE0500000;

constexpr int32_t kHostGetTable = 52256;
constexpr int32_t kHostMessage = 52028;
constexpr uint32_t kHostConvertText = 52158;
constexpr int32_t kHostReadRecord = 52286;
constexpr int32_t kHostWriteRecord = 52287;
constexpr int32_t kHostReloadList = 52292;
constexpr int32_t kHostArrangeList = 52293;
constexpr int32_t kHostRemarksInit = 22123;
constexpr int32_t kHostRemarksDone = 22124;
constexpr int32_t kHostRemarksStore = 22136;
constexpr int32_t kHostTemplateDialog = 52026;

// The host functions the plug-in calls.
constexpr uint32_t kCalledOrdinals[] = {51594, 52020, 52021, 52030, 52028, 52029, 52158, 52256, 52033,
                                        52245, 52224, 52023, 52003, 51425, 52465, 50516, 52286, 51476,
                                        52302, 52287, 52282, 52292, 52487, 51523, 52285, 52293, 52283,
                                        33197, 52026, 22123, 22124, 22129, 22136};
constexpr int32_t kFields[] = {TARVOK_FIELD_NUMBER, TARVOK_FIELD_ISSUE_DATE, TARVOK_FIELD_SALE_DATE,
                               TARVOK_FIELD_CUSTOMER};

// What the plug-in hands the host at start: 0x02 "DOKUMENTY SPRZEDAŻY:" 0x01 "\n1. Pobierz WZ-ty ...".
constexpr char kDescription[] = "\x02" "DOKUMENTY SPRZEDA\xA1Y:\x01\n1. Pobierz WZ-ty na zarezerwowany dokument.";
static_assert(sizeof kDescription == 67);
// The fetch command's question.
constexpr char kFetchQuestion[] =
    "Kursor ustawiony jest na fakturze bez zawarto\x9E" "ci!\nCzy mam  wczyta\x8D do niej  dokumenty WZ wystawione\n"
    "dla tego kontrahenta?";

// Record fields whose texts the plug-in copies, and the room each has in the
// record up to the next field.
struct TextField {
  size_t offset;
  size_t taken;  // characters the plug-in takes at most
  size_t room;
};
constexpr TextField kTextFields[] = {{2, 16, 34}, {36, 16, 185}, {221, 8, 9}, {230, 8, 742}};

// Table object bytes that only the host changes: the list information and
// the cursor's list positions.
bool HostOwnsTableByte(size_t offset) {
  return (offset >= TARVOK_TABLE_LIST_INFO && offset < TARVOK_TABLE_LIST_INFO + 4) ||
         (offset >= TARVOK_TABLE_SCREEN_TOP && offset < TARVOK_TABLE_CURSOR_ROW + 4);
}

int16_t Low16(uint32_t value) { return static_cast<int16_t>(value & 0xFFFF); }

uint32_t Raw(const void *p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

int32_t Int32At(const uint8_t *record, size_t offset) {
  int32_t v;
  memcpy(&v, record + offset, sizeof v);
  return v;
}

bool IsBlank(const Record &r) {
  return std::all_of(r.begin(), r.end(), [](uint8_t b) { return b == 0; });
}

std::string Hex(uint32_t v) {
  char text[16];
  snprintf(text, sizeof text, "0x%X", v);
  return text;
}

std::string Format(const char *format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

// A buffer of the host's for the plug-in, ending right before a no-access page.
class GuardedBuffer {
 public:
  explicit GuardedBuffer(size_t size) : size_(size) {
    size_t pages = (size + 4095) / 4096;
    base_ = static_cast<uint8_t *>(VirtualAlloc(nullptr, (pages + 1) * 4096, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    DWORD old;
    if (base_) VirtualProtect(base_ + pages * 4096, 4096, PAGE_NOACCESS, &old);
    data_ = base_ ? reinterpret_cast<char *>(base_ + pages * 4096 - size) : nullptr;
  }
  ~GuardedBuffer() {
    if (base_) VirtualFree(base_, 0, MEM_RELEASE);
  }
  GuardedBuffer(const GuardedBuffer &) = delete;
  GuardedBuffer &operator=(const GuardedBuffer &) = delete;
  char *data() const { return data_; }
  size_t size() const { return size_; }

 private:
  uint8_t *base_;
  char *data_;
  size_t size_;
};

// Which module an address lies in, for a failure message.
std::string ModuleOf(const void *address) {
  HMODULE module = nullptr;
  if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          static_cast<LPCSTR>(address), &module))
    return "outside any module";
  char name[MAX_PATH];
  DWORD n = GetModuleFileNameA(module, name, sizeof name);
  std::string path(name, n < sizeof name ? n : 0);
  return Format("in %s+%s", path.substr(path.find_last_of("\\/") + 1).c_str(),
                Hex(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(address) - reinterpret_cast<uintptr_t>(module))).c_str());
}

// One entry of the stand-in's log with all its texts.
struct LogEntry {
  int32_t index;
  TarvokCall call;
  std::map<int32_t, std::string> texts;
};

std::vector<LogEntry> ReadLog() {
  std::vector<LogEntry> entries;
  for (int32_t i = 0; i < TarvokLogCount(); ++i) {
    LogEntry e{i, {}, {}};
    if (TarvokLogGet(i, &e.call) != 0) continue;
    for (int32_t t = 0; t < e.call.textCount; ++t) {
      TarvokText text;
      if (TarvokLogText(i, t, &text) == 0) e.texts.emplace(text.role, std::string(text.bytes, text.length));
    }
    entries.push_back(std::move(e));
  }
  return entries;
}

// What a command could change, taken right before it.
struct Snapshot {
  std::vector<Record> file;
  std::vector<Record> tables;  // 44, 45, 62
  bool cursorOnEntry = false;
  int32_t cursorKey972 = 0, cursorDocument = 0;
  uint8_t **rows = nullptr;
  std::vector<std::pair<const uint8_t *, Record>> images;
  std::vector<std::pair<int32_t, int32_t>> listKeys;  // 972 and 976 of each list position
};

class HostileHost {
 public:
  explicit HostileHost(uint32_t seed) : seed_(seed), random_(seed), description_(67) {}

  SoakOutcome Run(int commands);

 private:
  // ---- randomness -----------------------------------------------------------
  bool Chance(double p) { return std::uniform_real_distribution<double>(0, 1)(random_) < p; }
  int Pick(int n) { return n <= 0 ? 0 : std::uniform_int_distribution<int>(0, n - 1)(random_); }
  uint32_t Any() { return static_cast<uint32_t>(random_()); }
  template <typename T, size_t N>
  T PickOf(const T (&items)[N]) {
    return items[Pick(static_cast<int>(N))];
  }
  std::string RandomText(size_t length) {
    std::string text;
    for (size_t i = 0; i < length; ++i) text += static_cast<char>(0x20 + Pick(0xDF));  // never 0
    return text;
  }

  // ---- the steps ------------------------------------------------------------
  void Reload();
  void Unload();
  void Configure();
  void MakeData();
  void ChangeData();
  void ChangeTables();
  void ChangeMissing();
  void Start();
  void Stop();
  void Entry30008();
  void Entry30009();
  void DialogCall();
  void Command();
  void PrepareCommand();
  void ForceMaybe(uint32_t ordinal, double p, int maxNth, uint32_t value);
  void MangleCursorTexts();
  static int32_t Prompt(TarvokQuestion *question, void *self);
  int32_t Answer(TarvokQuestion &question);

  // ---- the checks -----------------------------------------------------------
  void Fail(const std::string &what);
  // A crash outside every guarded call, or a step that never ends, still
  // tells the seed and the last steps.
  static LONG WINAPI OnCrash(EXCEPTION_POINTERS *pointers);
  static DWORD WINAPI Watch(void *self);
  void QueueBoxAnswers();
  void CheckBoxes();
  void CheckFault(const StandinFault &fault, const char *call);
  void CheckCode(DWORD code, uint32_t dliOrdinal, const char *where, const void *address = nullptr);
  // The host logs no exception event for its calls of the entry points.
  void CheckEntryCode(const StandinFault &fault, const char *call) {
    CheckCode(fault.code, fault.hasDelayLoadInfo ? fault.delayLoad.dlp.dwOrdinal : 0, call);
  }
  void CheckLog(const std::vector<LogEntry> &log);
  Snapshot Take();
  void CheckUnchanged(const Snapshot &before, const char *call, bool handlerMayChange);
  void CheckCommand(const Snapshot &before, const std::vector<LogEntry> &log, int32_t command, uint32_t subcode,
                    int32_t result, DWORD code);
  bool PluginInstalled() const;
  Entry30001Routine Entry() const { return plugin_.Entry30001(); }

  uint32_t seed_;
  std::mt19937 random_;
  std::string folder_;
  LoadedPlugin plugin_;
  standin::BoxAnswerer boxes_{IDABORT};
  GuardedBuffer description_;
  HMODULE host_ = GetModuleHandleA("TARVOK.DLL");
  uintptr_t pluginBegin_ = 0, pluginEnd_ = 0;
  uint8_t *tables_[3] = {};  // the objects of 44, 45, 62

  // The plug-in as the host can tell it: per load.
  bool ignoreAll_ = false;
  bool interruptedBox_ = false;  // the box a HostConvertText box interrupted may still come
  uint32_t interruptedOrdinal_ = 0;
  std::set<uint32_t> lookedUp_;     // host ordinals the plug-in asked GetProcAddress for
  std::set<uint32_t> notFound_;     // ... and got null
  std::multiset<uint32_t> pending_; // host functions set to raise, not yet seen raising
  int32_t handlerResult_ = 0;
  size_t boxesSeen_ = 0;
  int commandsSinceLoad_ = 0;
  int reloadAfter_ = 0;

  long step_ = 0;
  std::string line_;
  std::deque<std::string> trace_;
  SoakOutcome out_;
  static HostileHost *running_;
  volatile long watchedStep_ = 0;
  HANDLE finished_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);  // set when the run ends
};

// ---- failures -------------------------------------------------------------------

void HostileHost::Fail(const std::string &what) {
  if (!out_.failure.empty()) return;
  std::string text = Format("seed %s, step %ld (command %d): ", Hex(seed_).c_str(), step_, out_.counts.commands) + what;
  text += "\nlast steps:";
  for (const std::string &line : trace_) text += "\n  " + line;
  text += Format("\n  %ld: ", step_) + line_;
  text += "\nrepeat with: MEROKAST_SOAK_SEED=" + Hex(seed_) + " MEROKAST_SOAK_COMMANDS=" +
          std::to_string(out_.counts.commands + 1) + " soak_tests.exe --gtest_filter=Soak.ReplaysTheSeedOfTheEnvironment";
  out_.failure = text;
}

HostileHost *HostileHost::running_ = nullptr;

LONG WINAPI HostileHost::OnCrash(EXCEPTION_POINTERS *pointers) {
  if (HostileHost *self = running_) {
    const EXCEPTION_RECORD *record = pointers->ExceptionRecord;
    self->Fail(Format("the host program crashed: %s, %s", Hex(record->ExceptionCode).c_str(),
                      ModuleOf(record->ExceptionAddress).c_str()));
    fprintf(stderr, "%s\n", self->out_.failure.c_str());
    fflush(stderr);
  }
  return EXCEPTION_CONTINUE_SEARCH;
}

// No step takes seconds: one that takes 20 ends the program, with its story.
// The stuck thread may hold the C runtime's locks, so this writes with
// WriteFile and formats without the heap.
DWORD WINAPI HostileHost::Watch(void *context) {
  auto *self = static_cast<HostileHost *>(context);
  long seen = -1;
  int still = 0;
  while (WaitForSingleObject(self->finished_, 1000) == WAIT_TIMEOUT) {
    long now = self->watchedStep_;
    still = now == seen ? still + 1 : 0;
    seen = now;
    if (still < 20) continue;
    HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    DWORD written;
    char line[200];
    int n = wsprintfA(line, "soak: seed 0x%08X, step %ld did not end within 20 s; the failure before, if any, and the last steps:\n",
                      self->seed_, now);
    WriteFile(err, line, static_cast<DWORD>(n), &written, nullptr);
    const std::string &failure = self->out_.failure;
    WriteFile(err, failure.data(), static_cast<DWORD>(failure.size()), &written, nullptr);
    for (const std::string &step : self->trace_) {
      WriteFile(err, "\n  ", 3, &written, nullptr);
      WriteFile(err, step.data(), static_cast<DWORD>(step.size()), &written, nullptr);
    }
    WriteFile(err, "\n", 1, &written, nullptr);
    TerminateProcess(GetCurrentProcess(), 3);
  }
  return 0;
}

void HostileHost::QueueBoxAnswers() {
  while (boxes_.unusedAnswers() < 3) {
    int roll = Pick(10);
    boxes_.Answer(roll < 2 ? IDRETRY : roll < 7 ? IDIGNORE : IDABORT);
  }
}

// A box only for a function the plug-in found missing, and none after an
// Ignore, but for one: the converter of the box's text is bound while a box
// is being composed, so a missing HostConvertText brings its box first, and
// the box it interrupted still comes after an Ignore in it.
void HostileHost::CheckBoxes() {
  const std::vector<standin::ShownBox> &shown = boxes_.shown();
  for (; boxesSeen_ < shown.size(); ++boxesSeen_) {
    const standin::ShownBox &box = shown[boxesSeen_];
    ++out_.counts.boxes;
    size_t at = box.text.find("brak wpisu ");
    uint32_t ordinal = at == std::string::npos ? 0 : static_cast<uint32_t>(atoi(box.text.c_str() + at + 11));
    if (!notFound_.count(ordinal)) Fail("a missing-function box for a function not found missing: " + box.text);
    if (ignoreAll_) {
      if (interruptedBox_ && !interruptedOrdinal_) interruptedOrdinal_ = ordinal;
      if (!interruptedBox_ || ordinal != interruptedOrdinal_)
        Fail("a missing-function box after the user chose Ignore: " + box.text);
      if (box.answer != IDRETRY) interruptedBox_ = false;
    } else if (box.answer == IDIGNORE) {
      ignoreAll_ = true;
      interruptedBox_ = ordinal == kHostConvertText;
      interruptedOrdinal_ = 0;
    }
  }
}

void HostileHost::CheckCode(DWORD code, uint32_t dliOrdinal, const char *where, const void *address) {
  if (code == 0) return;
  if (code == kAbandoned) {
    ++out_.counts.abandoned;
    if (!notFound_.count(dliOrdinal))
      Fail(Format("%s ended in 0xC06D007F for ordinal %u, which the plug-in did not find missing", where, dliOrdinal));
    return;
  }
  if ((code & 0xFFFF0000u) == kHostFailure) {
    auto scheduled = pending_.find(code & 0xFFFF);
    if (scheduled == pending_.end()) {
      Fail(Format("%s ended in %s, which no host function raised", where, Hex(code).c_str()));
      return;
    }
    pending_.erase(scheduled);
    ++out_.counts.hostExceptions;
    return;
  }
  Fail(Format("%s ended in an unexpected exception %s, %s", where, Hex(code).c_str(), ModuleOf(address).c_str()));
}

// An abandoned call ends as the standard delay-load helper ends a missing
// function, with a DelayLoadInfo that names the import.
void HostileHost::CheckFault(const StandinFault &fault, const char *call) {
  if (!fault.code) return;
  if (fault.code != kAbandoned && (fault.code & 0xFFFF0000u) != kHostFailure) {
    Fail(Format("%s ended in %s, %s", call, standin::DescribeFault(fault).c_str(), ModuleOf(fault.address).c_str()));
    return;
  }
  if (fault.code != kAbandoned) return;
  const DelayLoadInfo &d = fault.delayLoad;
  uintptr_t slot = reinterpret_cast<uintptr_t>(d.ppfn);
  if (!fault.hasDelayLoadInfo || fault.parameterCount != 1 || !(fault.flags & EXCEPTION_NONCONTINUABLE) ||
      d.cb != sizeof(DelayLoadInfo) || strcmp(fault.dllName, "TARVOK.DLL") != 0 || d.dlp.fImportByName ||
      d.hmodCur != host_ || d.pfnCur != nullptr || d.dwLastError != ERROR_PROC_NOT_FOUND || slot < pluginBegin_ ||
      slot >= pluginEnd_)
    Fail(Format("%s was abandoned without the documented record: %s, cb %lu, flags %lu, module %p, function %p",
                call, standin::DescribeFault(fault).c_str(), d.cb, fault.flags, static_cast<void *>(d.hmodCur),
                reinterpret_cast<void *>(d.pfnCur)));
}

// The plug-in's own lookups (its GetProcAddress import is watched), once per
// slot, and every exception the host caught from it: checked for every call
// into the plug-in.
void HostileHost::CheckLog(const std::vector<LogEntry> &log) {
  for (const LogEntry &e : log) {
    const TarvokCall &c = e.call;
    if (c.ordinal == TARVOK_EVENT_GET_PROC_ADDRESS && c.args[0] == Raw(host_) && c.args[1] < 0x10000) {
      if (!lookedUp_.insert(c.args[1]).second) Fail(Format("ordinal %u was looked up twice in one load", c.args[1]));
      if (c.hasResult && c.result == 0) notFound_.insert(c.args[1]);
    } else if (c.ordinal == TARVOK_EVENT_EXCEPTION) {
      CheckCode(c.args[0], c.args[2], "a call into the plug-in",
                reinterpret_cast<const void *>(static_cast<uintptr_t>(c.args[1])));
    }
  }
}

bool HostileHost::PluginInstalled() const {
  uintptr_t handler;
  memcpy(&handler, tables_[0] + TARVOK_TABLE_HANDLER, sizeof handler);
  return handler >= pluginBegin_ && handler < pluginEnd_;
}

Snapshot HostileHost::Take() {
  Snapshot s;
  for (int32_t i = 0; i < TarvokFileRecordCount(); ++i) {
    Record r(TARVOK_SALES_RECORD);
    if (TarvokReadFileRecord(i, r.data()) != 0) r.clear();
    s.file.push_back(std::move(r));
  }
  for (uint8_t *t : tables_) s.tables.emplace_back(t, t + TARVOK_TABLE_OBJECT);
  TarvokCommandArgs args;
  TarvokGetCommandArgs(&args);
  s.rows = args.rows;
  for (int32_t p = 0; p < *args.rowCount && args.rows; ++p)
    if (args.rows[p]) s.images.emplace_back(args.rows[p], Record(args.rows[p], args.rows[p] + TARVOK_SALES_RECORD));
  // What the host's reads give for each list position: its file's record,
  // which an interrupted update may have left other than the list's image.
  Record listed(TARVOK_SALES_RECORD);
  for (int32_t p = 0; p < TarvokListCount(); ++p) {
    if (TarvokReadListRecord(p, listed.data()) != 0) std::fill(listed.begin(), listed.end(), 0);
    s.listKeys.emplace_back(Int32At(listed.data(), TARVOK_SALES_CUSTOMER_NO), Int32At(listed.data(), TARVOK_SALES_DOCUMENT_ID));
  }
  const uint8_t *t = tables_[0];
  int64_t index = int64_t{Int32At(t, TARVOK_TABLE_FIRST_SHOWN)} + Int32At(t, TARVOK_TABLE_CURSOR_ROW) -
                  Int32At(t, TARVOK_TABLE_SCREEN_TOP);
  if (index >= 0 && index < *args.rowCount && args.rows && args.rows[index]) {
    s.cursorOnEntry = true;
    s.cursorKey972 = Int32At(args.rows[index], TARVOK_SALES_CUSTOMER_NO);
    s.cursorDocument = Int32At(args.rows[index], TARVOK_SALES_DOCUMENT_ID);
  }
  return s;
}

// Outside a confirmed fetch the plug-in changes no record and no byte of the
// host's table objects but the command handler, and that only at start and
// stop.
void HostileHost::CheckUnchanged(const Snapshot &before, const char *call, bool handlerMayChange) {
  for (size_t t = 0; t < 3; ++t)
    for (size_t b = 0; b < TARVOK_TABLE_OBJECT; ++b) {
      if (HostOwnsTableByte(b) || (handlerMayChange && t == 0 && b >= TARVOK_TABLE_HANDLER)) continue;
      if (before.tables[t][b] != tables_[t][b]) {
        Fail(Format("%s changed byte %u of the object of table %d", call, static_cast<unsigned>(b),
                    t == 0 ? 44 : t == 1 ? 45 : 62));
        return;
      }
    }
  if (TarvokFileRecordCount() != static_cast<int32_t>(before.file.size())) {
    Fail(Format("%s changed the number of sales records", call));
    return;
  }
  Record r(TARVOK_SALES_RECORD);
  for (size_t i = 0; i < before.file.size(); ++i)
    if (TarvokReadFileRecord(static_cast<int32_t>(i), r.data()) != 0 || r != before.file[i]) {
      Fail(Format("%s changed sales record %u", call, static_cast<unsigned>(i)));
      return;
    }
}

void HostileHost::CheckCommand(const Snapshot &before, const std::vector<LogEntry> &log, int32_t command,
                               uint32_t subcode, int32_t result, DWORD code) {
  const LogEntry *given = nullptr;
  int handlerRuns = 0, newDocuments = 0, writes = 0;
  bool questionYes = false, confirmed = false, listRebuilt = false;
  int remarksMade = 0, remarksDestroyed = 0;
  bool remarkAccepted = false;
  int32_t writePosition = -1;
  std::vector<const LogEntry *> searchReads;
  for (const LogEntry &e : log) {
    const TarvokCall &c = e.call;
    switch (c.ordinal) {
      case TARVOK_EVENT_COMMAND:
        given = &e;
        break;
      case TARVOK_EVENT_HOST_HANDLER:
        ++handlerRuns;
        for (int i = 0; given && i < 11; ++i)
          if (c.args[i] != given->call.args[i]) Fail(Format("the host's handler got value %d changed", i + 1));
        break;
      case TARVOK_EVENT_NEW_DOCUMENT:
        ++newDocuments;
        listRebuilt = true;
        break;
      case TARVOK_EVENT_DIALOG_CALLBACK:
        if (questionYes && c.args[0] == 350 && Low16(c.args[1]) == TARVOK_ANSWER_YES) confirmed = true;
        break;
      case kHostMessage: {
        auto text = e.texts.find(TARVOK_ROLE_ARG(1));
        if (text != e.texts.end() && text->second == kFetchQuestion && c.hasResult &&
            Low16(c.result) == TARVOK_ANSWER_YES)
          questionYes = true;
        break;
      }
      case kHostWriteRecord: {
        // The bytes handed over; a write with a forced result reads none.
        ++writes;
        writePosition = static_cast<int32_t>(c.args[1]);
        auto bytes = e.texts.find(TARVOK_ROLE_ARG(3));
        if (bytes != e.texts.end() && bytes->second.find_first_not_of('\0') != std::string::npos)
          Fail(Format("the plug-in wrote back a sales record that is not all zeros (byte %u): %s",
                      static_cast<unsigned>(bytes->second.find_first_not_of('\0')),
                      standin::DescribeCall(e.index).c_str()));
        listRebuilt = true;
        break;
      }
      case kHostReadRecord:
        if (c.args[0]) searchReads.push_back(&e);  // the empty-invoice test reads without a list
        break;
      case kHostReloadList:
      case kHostArrangeList:
        listRebuilt = true;
        break;
      // A host call that raised is logged with its stack arguments only: an
      // Init without ECX made nothing, a Done without ECX was still a destroy.
      case kHostRemarksInit:
        remarksMade += c.hasEcx;
        break;
      case kHostRemarksDone:
        ++remarksDestroyed;
        if (c.hasEcx && (!c.extraCount || c.extra[0] != 1)) Fail("a remarks object was destroyed that was not alive");
        break;
      case kHostTemplateDialog:
        if (c.hasResult && Low16(c.result) == TARVOK_TEMPLATE_ACCEPTED) remarkAccepted = true;
        break;
      // A remark is stored back only after the user accepted it, and only the
      // current document's.
      case kHostRemarksStore:
        if (!remarkAccepted || static_cast<int32_t>(c.args[0]) != before.cursorDocument)
          Fail(Format("the plug-in stored the remark of document %d, %s", static_cast<int>(c.args[0]),
                      remarkAccepted ? "not the current one" : "which the user did not accept"));
        break;
      default:
        break;
    }
  }
  const bool fetch = command == TARVOK_COMMAND_FETCH_WZ;
  const bool mayBlank = fetch && questionYes && confirmed;
  if (writes > (mayBlank ? 1 : 0)) Fail(Format("%d records written back in one command", writes));
  if (mayBlank) ++out_.counts.confirmedFetches;

  // The search for the reserved invoice: from the end of the list (the host's
  // new document included) towards its start, ending at a failed read or at
  // the first record with both keys, which alone is written back.
  if (!mayBlank && !searchReads.empty()) Fail("the plug-in searched the list without a confirmed fetch");
  if (mayBlank && code == 0 && handlerRuns == 1) {
    const int32_t listed = static_cast<int32_t>(before.listKeys.size()) + newDocuments;
    int32_t expectedWrite = -1;
    size_t read = 0;
    for (int32_t p = listed - 1; p >= 0; --p, ++read) {
      if (read >= searchReads.size() || static_cast<int32_t>(searchReads[read]->call.args[1]) != p) {
        Fail(Format("the search's read %u was not of list position %d", static_cast<unsigned>(read), static_cast<int>(p)));
        break;
      }
      if (searchReads[read]->call.hasResult && searchReads[read]->call.result == 0) {
        ++read;
        break;
      }
      if (p < static_cast<int32_t>(before.listKeys.size()) &&
          before.listKeys[static_cast<size_t>(p)] == std::make_pair(before.cursorKey972, before.cursorDocument)) {
        expectedWrite = p;
        ++read;
        break;
      }
    }
    if (read < searchReads.size()) {
      std::string reads;
      for (const LogEntry *e : searchReads) reads += "\n    " + standin::DescribeCall(e->index);
      Fail(Format("the search read %u records, %u expected (%d listed):", static_cast<unsigned>(searchReads.size()),
                  static_cast<unsigned>(read), static_cast<int>(listed)) + reads);
    }
    if (writePosition != expectedWrite)
      Fail(Format("the search wrote back list position %d, not %d", static_cast<int>(writePosition),
                  static_cast<int>(expectedWrite)));
  }

  // A remarks object lives for one block: destroyed on the way out, also when
  // an exception passes through.
  if (!notFound_.count(kHostRemarksDone) && remarksMade != remarksDestroyed)
    Fail(Format("%d remarks objects made, %d destroyed", remarksMade, remarksDestroyed));

  // The sales file: records appended by the host's own fetch, and at most
  // the reserved invoice's record blanked, only in a confirmed fetch.
  const int32_t count = TarvokFileRecordCount();
  if (count < static_cast<int32_t>(before.file.size()) ||
      count > static_cast<int32_t>(before.file.size()) + newDocuments)
    Fail(Format("the sales file went from %d to %d records", static_cast<int>(before.file.size()), static_cast<int>(count)));
  Record r(TARVOK_SALES_RECORD);
  int blanked = 0;
  for (size_t i = 0; i < before.file.size(); ++i) {
    if (TarvokReadFileRecord(static_cast<int32_t>(i), r.data()) != 0 || r == before.file[i]) continue;
    const Record &was = before.file[i];
    bool reserved = before.cursorOnEntry && Int32At(was.data(), TARVOK_SALES_CUSTOMER_NO) == before.cursorKey972 &&
                    Int32At(was.data(), TARVOK_SALES_DOCUMENT_ID) == before.cursorDocument;
    if (!IsBlank(r) || !mayBlank || !reserved || blanked++ > 0) {
      Fail(Format("sales record %u changed (%s; %s; the reserved invoice's keys: %s)", static_cast<unsigned>(i),
                  IsBlank(r) ? "blanked" : "not blanked", mayBlank ? "in a confirmed fetch" : "not in a confirmed fetch",
                  reserved ? "yes" : "no"));
      return;
    }
    ++out_.counts.blanked;
  }

  // The list's record images are the host's: the plug-in only reads them.
  if (!listRebuilt) {
    TarvokCommandArgs args;
    TarvokGetCommandArgs(&args);
    if (args.rows == before.rows)
      for (const auto &[image, bytes] : before.images)
        if (memcmp(image, bytes.data(), bytes.size()) != 0) Fail("the plug-in changed a record image of the list");
  }
  for (size_t t = 0; t < 3; ++t)
    for (size_t b = 0; b < TARVOK_TABLE_OBJECT; ++b)
      if (!HostOwnsTableByte(b) && before.tables[t][b] != tables_[t][b]) {
        Fail(Format("the command changed byte %u of the object of table %d", static_cast<unsigned>(b),
                    t == 0 ? 44 : t == 1 ? 45 : 62));
        return;
      }

  // Every command but the remark command without a remarks table reaches the
  // host's own handler once, and its result comes back.
  if (code) return;
  const bool remark = command == TARVOK_COMMAND_DOCUMENT && Low16(subcode) == TARVOK_SUBCODE_REMARK;
  if (handlerRuns > 1) Fail(Format("the host's handler ran %d times", handlerRuns));
  if (handlerRuns == 1 && result != handlerResult_)
    Fail(Format("the command returned %d, the host's handler %d", static_cast<int>(result), static_cast<int>(handlerResult_)));
  if (handlerRuns == 0 && !(remark && result == 1))
    Fail(Format("the command did not reach the host's handler and returned %d", static_cast<int>(result)));
}

// ---- the host's user ----------------------------------------------------------

int32_t HostileHost::Prompt(TarvokQuestion *question, void *self) {
  return static_cast<HostileHost *>(self)->Answer(*question);
}

int32_t HostileHost::Answer(TarvokQuestion &q) {
  switch (q.kind) {
    case TARVOK_ASK_MESSAGE: {
      int roll = Pick(10);
      return roll < 6 ? TARVOK_ANSWER_YES : roll < 9 ? TARVOK_ANSWER_NO : static_cast<int32_t>(Any());
    }
    case TARVOK_ASK_TEMPLATE: {
      // The remark as the user leaves it: as it was, short, as long as the
      // buffer allows, or filling it without a terminator.
      int roll = Pick(10);
      if (q.edit && q.editSize > 0) {
        size_t size = static_cast<size_t>(q.editSize);
        if (roll < 2) {
          snprintf(q.edit, size, "Uwaga %d", Pick(1000));
        } else if (roll < 4) {
          std::string text = RandomText(size - 1);
          memcpy(q.edit, text.c_str(), size);
        } else if (roll < 6) {
          std::string text = RandomText(size);
          memcpy(q.edit, text.data(), size);
        }
      }
      return Chance(0.7) ? TARVOK_TEMPLATE_ACCEPTED : static_cast<int32_t>(Any());
    }
    case TARVOK_ASK_NOTICE:
      q.switchValue = static_cast<int16_t>(Chance(0.5) ? 0 : Any());
      return 0;
    case TARVOK_ASK_DIALOG350:
      return Chance(0.7);
    case TARVOK_ASK_DIALOG1227:
      return Chance(0.6) ? -1 : Pick(q.candidateCount + 1);
    default:
      return 0;
  }
}

// ---- loads ----------------------------------------------------------------------

void HostileHost::Unload() {
  if (!plugin_.module()) return;
  StandinFault fault;
  int32_t result = 0;
  QueueBoxAnswers();
  CallGuarded([&] { result = Entry()(nullptr, nullptr); }, &fault);
  ++out_.counts.entryCalls;
  CheckLog(ReadLog());
  CheckBoxes();
  CheckFault(fault, "the stop before unloading");
  CheckEntryCode(fault, "the stop before unloading");
  TarvokUnwatchImports();
  if (!plugin_.Unload()) Fail("the plug-in stayed loaded after FreeLibrary");
}

void HostileHost::Configure() {
  TarvokSetInterfaceLevel(Chance(0.95) ? TARVOK_LEVEL : PickOf<int32_t, 3>({111, 113, static_cast<int32_t>(Any())}));
  TarvokSetUpperHalf(Chance(0.3) ? 0 : static_cast<uint16_t>(Any()));
  handlerResult_ = static_cast<int32_t>(Any());
  TarvokSetHandlerResult(handlerResult_);
  for (int32_t dialog : {350, 1227})
    TarvokSetDialogHandlerResult(dialog, Chance(0.85) ? 1 : Chance(0.5) ? 0 : static_cast<int32_t>(Any()));
  // Record sizes: those the plug-in was built for, or once in a while one
  // table of another size or none at all.  They hold for the whole load: the
  // plug-in takes them once.
  if (Chance(0.1)) {
    const int32_t numbers[] = {TARVOK_TABLE_SALES, TARVOK_TABLE_LINES, TARVOK_TABLE_REMARKS};
    const int32_t sizes[] = {979, 981, 0, -1, 32767, 100, 2806, 299};
    TarvokSetTable(PickOf(numbers), Chance(0.8), PickOf(sizes));
  }
  if (Chance(0.25)) {
    for (int n = 1 + Pick(3); n > 0; --n) TarvokSetMissing(PickOf(kCalledOrdinals), 1);
  }
}

// The sample data, with some twins of records (both keys the same), invoices
// without lines and line files with lines that do not count before the first
// that does.
void HostileHost::MakeData() {
  TarvokCloseDataFolder();
  standin::RemoveFolderAndFiles(folder_);
  folder_ = standin::MakeNewFolder(standin::TempRoot(), "merokast-soak-");
  if (folder_.empty() || TarvokCreateSampleData(folder_.c_str()) != 0 || TarvokOpenDataFolder(folder_.c_str()) != 0) {
    Fail("no data folder at " + (folder_.empty() ? "a new folder in " + standin::TempRoot() : folder_));
    return;
  }
  for (int n = Pick(4); n > 0; --n) ChangeData();
}

void HostileHost::Reload() {
  Unload();
  TarvokSetPrompter(nullptr, nullptr);
  TarvokReset();
  TarvokSetPrompter(Prompt, this);
  TarvokSetRecording(0);
  auto getTable = reinterpret_cast<GetTableRoutine>(
      reinterpret_cast<void *>(GetProcAddress(host_, MAKEINTRESOURCEA(kHostGetTable))));
  tables_[0] = static_cast<uint8_t *>(getTable(TARVOK_TABLE_SALES));
  tables_[1] = static_cast<uint8_t *>(getTable(TARVOK_TABLE_LINES));
  tables_[2] = static_cast<uint8_t *>(getTable(TARVOK_TABLE_REMARKS));
  TarvokSetRecording(1);
  Configure();
  MakeData();
  if (!plugin_.Load(BuiltFilePath(kPluginFile))) {
    Fail(Format("the plug-in did not load: %lu", GetLastError()));
    return;
  }
  auto *dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(plugin_.module());
  auto *nt = reinterpret_cast<const IMAGE_NT_HEADERS32 *>(reinterpret_cast<const uint8_t *>(dos) + dos->e_lfanew);
  pluginBegin_ = reinterpret_cast<uintptr_t>(plugin_.module());
  pluginEnd_ = pluginBegin_ + nt->OptionalHeader.SizeOfImage;
  if (TarvokWatchImports(plugin_.module()) != 2) Fail("the plug-in's GetProcAddress and MessageBoxA imports are not watched");
  TarvokLogClear();
  ignoreAll_ = false;
  interruptedBox_ = false;
  lookedUp_.clear();
  notFound_.clear();
  pending_.clear();
  boxesSeen_ = boxes_.shown().size();
  commandsSinceLoad_ = 0;
  reloadAfter_ = 200 + Pick(800);
  ++out_.counts.loads;
  line_ += Format("load %d", out_.counts.loads);
}

void HostileHost::ChangeData() {
  const int32_t records = TarvokFileRecordCount();
  if (records <= 0 || records > 40) return;
  Record r(TARVOK_SALES_RECORD);
  if (TarvokReadFileRecord(Pick(records), r.data()) != 0 || IsBlank(r)) return;
  int roll = Pick(10);
  if (roll < 4) {
    // A twin: both keys of another record, another number.
    memcpy(r.data() + TARVOK_SALES_NUMBER + 12, Chance(0.5) ? "A\0" : "\x01Z", 3);
    TarvokWriteFileRecord(records, r.data());
    line_ += Format(" twin of %d", Int32At(r.data(), TARVOK_SALES_DOCUMENT_ID));
  } else if (roll < 7) {
    // Another empty invoice of the same customer.
    int32_t id = 300 + records + Pick(50);
    memcpy(r.data() + TARVOK_SALES_DOCUMENT_ID, &id, sizeof id);
    TarvokWriteFileRecord(records, r.data());
    TarvokWriteLines(id, nullptr, 0);
    line_ += Format(" empty invoice %d", id);
  } else {
    // A line file whose first line that counts stands at a random place, or none.
    int32_t lines = Pick(12);
    std::vector<uint8_t> file(static_cast<size_t>(lines + 1) * TARVOK_LINE_RECORD, 0);
    int16_t counts = 1;
    if (lines && Chance(0.7))
      memcpy(&file[static_cast<size_t>(Pick(lines)) * TARVOK_LINE_RECORD + TARVOK_LINE_STATUS], &counts, sizeof counts);
    TarvokWriteLines(Int32At(r.data(), TARVOK_SALES_DOCUMENT_ID), file.data(), lines);
    line_ += Format(" %d lines for %d", static_cast<int>(lines), Int32At(r.data(), TARVOK_SALES_DOCUMENT_ID));
  }
}

void HostileHost::ChangeTables() {
  int32_t number = Chance(0.5) ? TARVOK_TABLE_LINES : TARVOK_TABLE_REMARKS;
  int32_t size = number == TARVOK_TABLE_LINES ? TARVOK_LINE_RECORD : TARVOK_REMARK_RECORD;
  if (!PluginInstalled() && Chance(0.3)) {
    // The sales table between a stop and a start: its hook checks it anew.
    number = TARVOK_TABLE_SALES;
    size = Chance(0.7) ? TARVOK_SALES_RECORD : static_cast<int32_t>(Pick(2000));
  }
  int16_t recordSize;
  uint8_t *object = tables_[number == TARVOK_TABLE_SALES ? 0 : number == TARVOK_TABLE_LINES ? 1 : 2];
  memcpy(&recordSize, object + TARVOK_TABLE_RECORD_SIZE, sizeof recordSize);
  if (number != TARVOK_TABLE_SALES) size = recordSize;  // sizes of 45 and 62 stay as the load had them
  bool present = Chance(0.75);
  TarvokSetTable(number, present, size);
  line_ += Format("table %d %s, %d", static_cast<int>(number), present ? "present" : "absent", static_cast<int>(size));
}

// A function missing from now on, or back, before or after its first call;
// boxes cost time, so mostly once the user has chosen Ignore.
void HostileHost::ChangeMissing() {
  if (!ignoreAll_ && !Chance(0.05)) return;
  uint32_t ordinal = PickOf(kCalledOrdinals);
  bool missing = Chance(0.6);
  TarvokSetMissing(ordinal, missing);
  line_ += Format("ordinal %u %s", ordinal, missing ? "missing" : "present");
}

// ---- entry points -----------------------------------------------------------------

void HostileHost::Start() {
  void *hostValue = reinterpret_cast<void *>(static_cast<uintptr_t>(1 + Pick(0x7FFFFFFE)));
  char *buffer = Chance(0.8) ? description_.data() : nullptr;
  if (buffer) memset(buffer, 0xEE, description_.size());
  Snapshot before = Take();
  StandinFault fault;
  int32_t result = 0;
  QueueBoxAnswers();
  CallGuarded([&] { result = Entry()(hostValue, buffer); }, &fault);
  ++out_.counts.entryCalls;
  line_ += Format("start%s -> %d%s", buffer ? "" : " without buffer", static_cast<int>(result),
                  fault.code ? (" " + standin::DescribeFault(fault)).c_str() : "");
  CheckLog(ReadLog());
  CheckBoxes();
  CheckFault(fault, "the start");
  CheckEntryCode(fault, "the start");
  if (!fault.code && result != 0 && result != -1) Fail(Format("the start returned %d", static_cast<int>(result)));
  if (buffer && memcmp(buffer, kDescription, sizeof kDescription) != 0) Fail("the start wrote another description");
  CheckUnchanged(before, "the start", true);
}

void HostileHost::Stop() {
  memset(description_.data(), 0xEE, description_.size());
  Snapshot before = Take();
  StandinFault fault;
  int32_t result = -1;
  QueueBoxAnswers();
  CallGuarded([&] { result = Entry()(nullptr, description_.data()); }, &fault);
  ++out_.counts.entryCalls;
  line_ += Format("stop -> %d", static_cast<int>(result));
  CheckLog(ReadLog());
  CheckBoxes();
  CheckFault(fault, "the stop");
  CheckEntryCode(fault, "the stop");
  if (!fault.code && result != 0) Fail(Format("the stop returned %d", static_cast<int>(result)));
  for (size_t i = 0; i < description_.size(); ++i)
    if (static_cast<uint8_t>(description_.data()[i]) != 0xEE) Fail("the stop wrote into the description buffer");
  CheckUnchanged(before, "the stop", true);
}

void HostileHost::Entry30008() {
  int32_t request = Chance(0.4) ? 0 : Chance(0.5) ? 1 : static_cast<int32_t>(Any());
  Snapshot before = Take();
  StandinFault fault;
  int32_t result = -1;
  QueueBoxAnswers();
  CallGuarded([&] { result = plugin_.Entry30008()(request); }, &fault);
  ++out_.counts.entryCalls;
  line_ += Format("30008(%d) -> %d", static_cast<int>(request), static_cast<int>(result));
  CheckLog(ReadLog());
  CheckBoxes();
  CheckFault(fault, "entry 30008");
  CheckEntryCode(fault, "entry 30008");
  if (!fault.code && result != 0) Fail(Format("entry 30008 returned %d", static_cast<int>(result)));
  CheckUnchanged(before, "entry 30008", false);
}

void HostileHost::Entry30009() {
  Snapshot before = Take();
  StandinFault fault;
  CallGuarded([&] { plugin_.Entry30009()(); }, &fault);
  ++out_.counts.entryCalls;
  line_ += "30009";
  CheckLog(ReadLog());
  CheckFault(fault, "entry 30009");
  CheckEntryCode(fault, "entry 30009");
  if (TarvokLogCount() != 0) Fail("entry 30009 called the host");
  CheckUnchanged(before, "entry 30009", false);
}

// The host opens dialog 350 or 1227 for a purpose of its own.
void HostileHost::DialogCall() {
  int32_t dialog = Chance(0.5) ? 350 : 1227;
  int32_t action = Chance(0.3) ? TARVOK_ANSWER_YES : static_cast<int32_t>(Any());
  int32_t event = Chance(0.4) ? TARVOK_FILL_FIELDS : static_cast<int32_t>(Any());
  if (Chance(0.1)) TarvokSetFieldAbsent(PickOf(kFields), Chance(0.5));
  Snapshot before = Take();
  StandinFault fault;
  int32_t result = 0;
  QueueBoxAnswers();
  DWORD code = TarvokCallDialogHandler(dialog, action, event, &result, &fault);
  ++out_.counts.dialogCalls;
  line_ += Format("dialog %d (%s, %s) -> %d", static_cast<int>(dialog), Hex(static_cast<uint32_t>(action)).c_str(),
                  Hex(static_cast<uint32_t>(event)).c_str(), static_cast<int>(result));
  CheckLog(ReadLog());
  CheckBoxes();
  CheckFault(fault, "a dialog callback");
  if (!code && result != 0 && result != -1) Fail(Format("the dialog callback returned %d", static_cast<int>(result)));
  CheckUnchanged(before, "a dialog callback", false);
}

// ---- commands ---------------------------------------------------------------------

void HostileHost::ForceMaybe(uint32_t ordinal, double p, int maxNth, uint32_t value) {
  if (!Chance(p)) return;
  int32_t nth = Pick(maxNth + 1);
  TarvokForceResult(ordinal, nth, value);
  line_ += Format(" force %u#%d=%s", ordinal, static_cast<int>(nth), Hex(value).c_str());
}

// Texts of the cursor's record image exactly at their field's size, past it,
// or without a terminator up to the next field (or to the keys).
void HostileHost::MangleCursorTexts() {
  TarvokCommandArgs args;
  TarvokGetCommandArgs(&args);
  const uint8_t *t = tables_[0];
  int64_t index = int64_t{Int32At(t, TARVOK_TABLE_FIRST_SHOWN)} + Int32At(t, TARVOK_TABLE_CURSOR_ROW) -
                  Int32At(t, TARVOK_TABLE_SCREEN_TOP);
  if (index < 0 || index >= *args.rowCount || !args.rows || !args.rows[index]) return;
  uint8_t *image = args.rows[index];
  bool all = Chance(0.2);
  for (const TextField &f : kTextFields) {
    if (!all && !Chance(0.4)) continue;
    int how = all ? 2 : Pick(3);
    size_t length = how == 0 ? f.taken : how == 1 ? f.taken + 1 + static_cast<size_t>(Pick(static_cast<int>(f.room - f.taken - 1))) : f.room;
    std::string text = RandomText(length);
    memcpy(image + f.offset, text.data(), length);
    if (length < f.room) image[f.offset + length] = 0;
    line_ += Format(" text%u=%u%s", static_cast<unsigned>(f.offset), static_cast<unsigned>(length),
                    length < f.room ? "" : " unterminated");
  }
}

void HostileHost::PrepareCommand() {
  TarvokCommandArgs args;
  TarvokGetCommandArgs(&args);
  if (Chance(0.12)) {
    // A cursor outside the list: any three positions.
    const int32_t extremes[] = {-1, 0, 1, *args.rowCount, *args.rowCount + 1, INT32_MIN, INT32_MAX,
                                static_cast<int32_t>(Any())};
    int32_t positions[3] = {PickOf(extremes), PickOf(extremes), PickOf(extremes)};
    memcpy(tables_[0] + TARVOK_TABLE_SCREEN_TOP, positions, sizeof positions);
    line_ += Format(" cursor rows %d,%d,%d", static_cast<int>(positions[0]), static_cast<int>(positions[1]),
                    static_cast<int>(positions[2]));
  } else if (*args.rowCount > 0) {
    int32_t position = Pick(*args.rowCount);
    TarvokSetCursor(position);
    line_ += Format(" cursor %d", static_cast<int>(position));
  }
  if (Chance(0.03)) TarvokSetUpperHalf(Chance(0.3) ? 0 : static_cast<uint16_t>(Any()));
  if (Chance(0.05)) {
    handlerResult_ = static_cast<int32_t>(Any());
    TarvokSetHandlerResult(handlerResult_);
  }
  // Host functions that fail, or answer what they like where the result is a
  // number; a pointer result is the object or null, as the host promises.
  ForceMaybe(52286, 0.04, 4, 0);                                      // HostReadRecord fails
  ForceMaybe(50516, 0.03, 1, 0);                                      // HostOpenTableFile fails
  ForceMaybe(52465, 0.02, 1, Chance(0.5) ? 0 : Any());                // HostPrepareTable
  ForceMaybe(52003, 0.03, 0, PickOf<uint32_t, 3>({0, static_cast<uint32_t>(args.context), Any()}));  // HostLineFileNumber
  ForceMaybe(51476, 0.03, 4, Any() % 3);                              // HostRecordValid
  ForceMaybe(52287, 0.02, 0, Any() % 2);                              // HostWriteRecord
  ForceMaybe(52292, 0.02, 0, Any());                                  // HostReloadList
  ForceMaybe(52487, 0.02, 0, Any());                                  // HostListInfo
  ForceMaybe(52302, 0.005, 0, Any());                                 // HostCloseFiles
  ForceMaybe(22129, 0.02, 0, Any());                                  // HostRemarksLoad
  ForceMaybe(22136, 0.02, 0, Any());                                  // HostRemarksStore
  ForceMaybe(52033, 0.02, 3, 0);                                      // HostDialogFieldText: no buffer
  ForceMaybe(52256, 0.02, 1, 0);                                      // HostGetTable: no table
  ForceMaybe(52026, 0.02, 0, Any());                                  // HostTemplateDialog
  ForceMaybe(kHostMessage, 0.02, 0, Any());                           // HostMessage
  if (Chance(0.01)) {
    uint32_t ordinal = PickOf(kCalledOrdinals);
    TarvokRaiseInCall(ordinal, Pick(3), kHostFailure | (ordinal & 0xFFFF));
    pending_.insert(ordinal & 0xFFFF);
    line_ += Format(" raise in %u", ordinal);
  }
  if (Chance(0.05)) {
    int32_t field = PickOf(kFields);
    bool absent = Chance(0.5);
    TarvokSetFieldAbsent(field, absent);
    line_ += Format(" field %s %s", Hex(static_cast<uint32_t>(field)).c_str(), absent ? "absent" : "present");
  }
  if (Chance(0.05)) TarvokPresetField(PickOf(kFields), Chance(0.8) ? RandomText(static_cast<size_t>(Pick(40))).c_str() : nullptr);
  if (Chance(0.03)) TarvokSetEmptyLineFileName(Chance(0.3));
  if (Chance(0.03)) TarvokSetLinesTableSwap(Chance(0.5));
  if (Chance(0.03)) TarvokSetProfileReadAnswer(0, Any());
  if (Chance(0.3)) MangleCursorTexts();
}

void HostileHost::Command() {
  int roll = Pick(100);
  int32_t command;
  uint32_t subcode;
  if (roll < 40) {
    command = TARVOK_COMMAND_FETCH_WZ;
    subcode = Any();
  } else if (roll < 60) {
    command = TARVOK_COMMAND_DOCUMENT;
    subcode = TARVOK_SUBCODE_REMARK | (Chance(0.5) ? Any() & 0xFFFF0000u : 0);
  } else if (roll < 70) {
    command = TARVOK_COMMAND_DOCUMENT;
    subcode = Any();
  } else if (roll < 75) {
    command = static_cast<int32_t>(Any());
    subcode = TARVOK_SUBCODE_REMARK;
  } else {
    command = static_cast<int32_t>(Any());
    subcode = Any();
  }
  line_ += Format("command %s/%s:", Hex(static_cast<uint32_t>(command)).c_str(), Hex(subcode).c_str());
  PrepareCommand();
  Snapshot before = Take();
  int32_t result = 0;
  StandinFault fault;
  QueueBoxAnswers();
  // TarvokGiveCommand passes the subcode through the host's upper half; the
  // low half is what counts.
  DWORD code = TarvokGiveCommand(command, static_cast<int32_t>(subcode), &result, &fault);
  ++out_.counts.commands;
  ++commandsSinceLoad_;
  // Where a run that ends without a word (a hang inside Wine) got to.
  if (out_.counts.commands % 2000 == 0) {
    printf("soak: seed 0x%08X, %d commands done, step %ld\n", seed_, out_.counts.commands, step_);
    fflush(stdout);
  }
  if (code) line_ += " -> " + standin::DescribeFault(fault);
  std::vector<LogEntry> log = ReadLog();
  CheckLog(log);
  CheckBoxes();
  CheckFault(fault, "the command");
  CheckCommand(before, log, command, subcode, result, code);
}

SoakOutcome HostileHost::Run(int commands) {
  TarvokSetGuardPages(1);
  if (!boxes_.installed()) {
    out_.failure = "no window hook to answer message boxes";
    return out_;
  }
  running_ = this;
  LPTOP_LEVEL_EXCEPTION_FILTER previousFilter = SetUnhandledExceptionFilter(OnCrash);
  HANDLE watch = CreateThread(nullptr, 0, Watch, this, 0, nullptr);
  Reload();
  while (out_.counts.commands < commands && out_.failure.empty()) {
    ++step_;
    watchedStep_ = step_;
    line_.clear();
    if (commandsSinceLoad_ >= reloadAfter_) {
      Reload();
    } else {
      int roll = Pick(1000);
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
        ChangeData();
      else if (roll < 125)
        ChangeTables();
      else if (roll < 135)
        ChangeMissing();
      else
        Command();
    }
    TarvokLogClear();
    trace_.push_back(Format("%ld: ", step_) + line_);
    if (trace_.size() > 16) trace_.pop_front();
  }
  // A plug-in that failed a check is not called again, not even to stop: the
  // caller ends the program (a damaged plug-in may hang in its detach).
  if (out_.failure.empty()) Unload();
  TarvokSetPrompter(nullptr, nullptr);
  TarvokCloseDataFolder();
  standin::RemoveFolderAndFiles(folder_);
  if (out_.failure.empty()) TarvokReset();
  SetEvent(finished_);
  if (watch) {
    WaitForSingleObject(watch, INFINITE);
    CloseHandle(watch);
  }
  CloseHandle(finished_);
  SetUnhandledExceptionFilter(previousFilter);
  running_ = nullptr;
  return out_;
}

}  // namespace

SoakOutcome RunHostileHost(uint32_t seed, int commands) { return HostileHost(seed).Run(commands); }

std::string Describe(const SoakCounts &c) {
  return Format("%d commands, %d entry-point calls, %d dialog calls, %d loads, %d boxes answered, %d calls abandoned, "
                "%d host exceptions passed back, %d confirmed fetches, %d reserved invoices blanked",
                c.commands, c.entryCalls, c.dialogCalls, c.loads, c.boxes, c.abandoned, c.hostExceptions,
                c.confirmedFetches, c.blanked);
}
