// A hostile host: seeded and deterministic, it drives the real plug-in with
// wrong record sizes, absent tables, failing reads and opens, texts at and past
// their fields without a terminator, dialog fields without a buffer, a cursor
// outside the list, missing host functions answered at random, and starts and
// stops in any order.  Every buffer the host hands over ends right before a
// no-access page.  Nothing of that may crash the plug-in, touch memory past a
// buffer, end a call other than the documented way, or change a sales record
// that it may not change.
#include <windows.h>

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "data_folder.h"
#include "import_replacement.h"
#include "loaded_plugin.h"
#include "standin_guard.h"
#include "tarvok_control.h"

namespace {

constexpr uint32_t kSeed = 20261218;
constexpr int kCommands = 100000;
constexpr int kCommandsPerLoad = 2500;  // then a fresh plug-in on fresh data

// What the plug-in calls of the host; missing ones are drawn from here.
constexpr uint32_t kCalledOrdinals[] = {51594, 52020, 52021, 52030, 52028, 52029, 52158, 52256, 52033,
                                        52245, 52224, 52023, 52003, 51425, 52465, 50516, 52286, 51476,
                                        52302, 52287, 52282, 52292, 52487, 51523, 52285, 52293, 52283,
                                        33197, 52026, 22123, 22124, 22129, 22136};
constexpr int32_t kFields[] = {TARVOK_FIELD_NUMBER, TARVOK_FIELD_ISSUE_DATE, TARVOK_FIELD_SALE_DATE,
                               TARVOK_FIELD_CUSTOMER};
constexpr int kTextOffsets[][2] = {{TARVOK_SALES_NUMBER, 34}, {TARVOK_SALES_CUSTOMER, 17},
                                   {TARVOK_SALES_ISSUE_DATE, 9}, {TARVOK_SALES_SALE_DATE, 9}};

using Record = std::array<unsigned char, TARVOK_SALES_RECORD>;

std::mt19937 rng(kSeed);

int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }
bool Chance(int percent) { return Pick(100) < percent; }

// The plug-in's Windows message box, answered at random without a window:
// the soak wants many missing functions, not many seconds.
int WINAPI RandomMessageBox(HWND, LPCSTR, LPCSTR, UINT) {
  static const int answers[] = {IDRETRY, IDIGNORE, IDIGNORE, IDABORT, -1};
  return answers[Pick(5)];
}

// The host's user, answering every question at random.
int32_t RandomUser(TarvokQuestion *q, void *) {
  switch (q->kind) {
    case TARVOK_ASK_MESSAGE:
      return Chance(70) ? TARVOK_ANSWER_YES : TARVOK_ANSWER_NO;
    case TARVOK_ASK_TEMPLATE:
      if (q->edit && q->editSize > 0 && Chance(50)) {
        int length = Pick(q->editSize);
        for (int i = 0; i < length; ++i) q->edit[i] = static_cast<char>(1 + Pick(255));
        q->edit[length] = '\0';
      }
      return Chance(60) ? TARVOK_TEMPLATE_ACCEPTED : 2;
    case TARVOK_ASK_NOTICE:
      q->switchValue = static_cast<int16_t>(Pick(3) - 1);
      return 0;
    case TARVOK_ASK_DIALOG350:
      return Chance(70);
    case TARVOK_ASK_DIALOG1227: {
      int32_t chosen = 0;
      for (int32_t i = 0; i < q->candidateCount && chosen < q->chosenMax; ++i)
        if (Chance(60)) q->chosen[chosen++] = q->candidates[i];
      return chosen;
    }
    default:
      return 0;
  }
}

Record FileRecord(int32_t index) {
  Record record{};
  TarvokReadFileRecord(index, record.data());
  return record;
}

std::vector<Record> SalesFile() {
  std::vector<Record> records;
  for (int32_t i = 0; i < TarvokFileRecordCount(); ++i) records.push_back(FileRecord(i));
  return records;
}

int32_t Int32At(const Record &record, int offset) {
  int32_t value;
  memcpy(&value, record.data() + offset, sizeof value);
  return value;
}

bool IsZero(const Record &record) {
  for (unsigned char byte : record)
    if (byte) return false;
  return true;
}

// The host told the plug-in's dialog 350 callback that the user said yes.
bool LoggedConfirmation() {
  for (int32_t i = 0; i < TarvokLogCount(); ++i) {
    TarvokCall call;
    if (TarvokLogGet(i, &call) == 0 && call.ordinal == TARVOK_EVENT_DIALOG_CALLBACK && call.argCount > 1 &&
        call.args[0] == 350 && (call.args[1] & 0xFFFF) == TARVOK_ANSWER_YES)
      return true;
  }
  return false;
}

std::string LogDump() {
  std::string dump;
  for (int32_t i = 0; i < TarvokLogCount(); ++i) {
    TarvokCall call;
    TarvokLogGet(i, &call);
    dump += "\n  " + std::to_string(call.ordinal);
    for (int32_t a = 0; a < call.argCount && a < 4; ++a) dump += " " + std::to_string(static_cast<int32_t>(call.args[a]));
  }
  return dump;
}

class HostileHost : public ::testing::Test {
 protected:
  void TearDown() override {
    Unload();
    TarvokCloseDataFolder();
    if (!folder_.empty()) RemoveDataFolder(folder_);
    TarvokSetGuardPages(0);
    TarvokReset();
  }

  // A fresh host of random shape, fresh data and a fresh plug-in.
  void Reload() {
    Unload();
    TarvokCloseDataFolder();
    if (!folder_.empty()) RemoveDataFolder(folder_);
    TarvokSetGuardPages(1);
    TarvokReset();
    folder_ = NewTempFolderPath("merokast-hostile");
    ASSERT_EQ(TarvokCreateSampleData(folder_.c_str()), 0);
    ASSERT_EQ(TarvokOpenDataFolder(folder_.c_str()), 0);
    TarvokSetPrompter(RandomUser, nullptr);
    ShapeHost();
    ASSERT_TRUE(plugin_.Load(BuiltFilePath(kPluginFile)));
    box_ = std::make_unique<ImportReplacement>(plugin_.module(), "user32.dll", "MessageBoxA",
                                               reinterpret_cast<const void *>(&RandomMessageBox));
    ASSERT_TRUE(box_->replaced());
  }

  void Unload() {
    if (!plugin_.module()) return;
    Guarded([&] { plugin_.Entry30001()(nullptr, nullptr); });  // takes its hook out of table 44
    box_.reset();
    TarvokReset();  // the host's own handler and no dialog handlers again
    ASSERT_TRUE(plugin_.Unload());
  }

  void ShapeHost() {
    TarvokSetInterfaceLevel(Chance(90) ? TARVOK_LEVEL : 111 + 2 * Pick(2));
    const int32_t tables[][2] = {{TARVOK_TABLE_SALES, TARVOK_SALES_RECORD},
                                 {TARVOK_TABLE_LINES, TARVOK_LINE_RECORD},
                                 {TARVOK_TABLE_REMARKS, TARVOK_REMARK_RECORD}};
    for (const auto &table : tables) {
      if (Chance(92)) continue;
      const int32_t sizes[] = {table[1] + 1, table[1] - 1, 0xFFFF, 0};
      TarvokSetTable(table[0], Chance(50), sizes[Pick(4)]);
    }
    missing_.clear();
    if (Chance(35))
      for (int n = 1 + Pick(2); n > 0; --n) missing_.insert(kCalledOrdinals[Pick(std::size(kCalledOrdinals))]);
    for (uint32_t ordinal : missing_) TarvokSetMissing(ordinal, 1);
  }

  // Texts of a random record filled to, or past, their fields, without a terminator.
  void SpoilRecordTexts() {
    int32_t count = TarvokFileRecordCount();
    if (count == 0) return;
    int32_t index = Pick(count);
    Record record = FileRecord(index);
    if (IsZero(record)) return;
    for (const auto &field : kTextOffsets) {
      int length = field[1] - 1 + Pick(3) - 1;  // at the field, one short, one past
      for (int i = 0; i < length && field[0] + i < 972; ++i)
        record[static_cast<size_t>(field[0] + i)] = static_cast<unsigned char>('A' + Pick(26));
    }
    TarvokWriteFileRecord(index, record.data());
  }

  void SpoilHostBehaviour() {
    const uint32_t failing[] = {52286, 50516, 52465, 52003, 51476, 52256};
    if (Chance(10)) TarvokForceResult(failing[Pick(std::size(failing))], Pick(4), 0);
    for (int32_t field : kFields) TarvokSetFieldAbsent(field, Chance(10));
    if (Chance(10)) TarvokSetEmptyLineFileName(Chance(50));
    if (Chance(10)) TarvokSetLinesTableSwap(Chance(50));
    if (Chance(5)) SpoilRecordTexts();
  }

  // A cursor on an entry, or (now and then) anywhere at all.
  void PlaceCursor() {
    int32_t count = TarvokListCount();
    if (count > 0) TarvokSetCursor(Pick(count));
    if (!Chance(10)) return;
    TarvokCommandArgs args;
    TarvokGetCommandArgs(&args);
    if (!args.table) return;
    int32_t wild = Pick(2) ? count + Pick(5) : -1 - Pick(5);
    memcpy(static_cast<char *>(args.table) + TARVOK_TABLE_CURSOR_ROW, &wild, sizeof wild);
  }

  template <class Body>
  void Guarded(Body &&body) {
    StandinFault fault{};
    DWORD code = CallGuarded(body, &fault);
    CheckEnding(code, fault);
  }

  // Only an abandoned call of a missing function may end a call, and only
  // the documented way.
  void CheckEnding(DWORD code, const StandinFault &fault) {
    if (code == 0) return;
    ++abandoned_;
    ASSERT_EQ(code, STANDIN_DELAY_LOAD_FAILURE) << "at step " << step_ << ", address " << fault.address;
    ASSERT_TRUE(fault.hasDelayLoadInfo) << "at step " << step_;
    const DelayLoadInfo &info = fault.delayLoad;
    EXPECT_EQ(info.cb, sizeof(DelayLoadInfo));
    EXPECT_STREQ(fault.dllName, "TARVOK.DLL");
    EXPECT_FALSE(info.dlp.fImportByName);
    EXPECT_EQ(missing_.count(info.dlp.dwOrdinal), 1u) << "abandoned " << info.dlp.dwOrdinal << " at step " << step_;
    EXPECT_EQ(info.hmodCur, GetModuleHandleA("TARVOK.DLL"));
    EXPECT_EQ(info.pfnCur, nullptr);
    EXPECT_EQ(info.dwLastError, static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
    EXPECT_NE(info.ppfn, nullptr);
  }

  // The host's own guards (around the dialog callbacks, for one) log what
  // they caught: the same rule holds there.
  void CheckLoggedEndings() {
    for (int32_t i = 0; i < TarvokLogCount(); ++i) {
      TarvokCall call;
      if (TarvokLogGet(i, &call) != 0 || call.ordinal != TARVOK_EVENT_EXCEPTION) continue;
      ++abandoned_;
      ASSERT_EQ(call.args[0], STANDIN_DELAY_LOAD_FAILURE)
          << "at step " << step_ << ", address 0x" << std::hex << call.args[1] << LogDump();
      EXPECT_EQ(missing_.count(call.args[2]), 1u) << "abandoned " << call.args[2] << " at step " << step_;
    }
  }

  void EnterPlugin() {
    switch (Pick(4)) {
      case 0:
        Guarded([&] { plugin_.Entry30001()(Chance(80) ? this : nullptr, Chance(50) ? description_ : nullptr); });
        break;
      case 1:
        Guarded([&] { plugin_.Entry30008()(Pick(3)); });
        break;
      case 2:
        Guarded([&] { plugin_.Entry30009()(); });
        break;
      default:
        Guarded([&] { plugin_.Entry30001()(nullptr, nullptr); });
    }
  }

  // One command on the screen; the sales file may change only as the fetch
  // into a confirmed reserved invoice changes it.
  void GiveCommand() {
    static const int32_t commands[][2] = {{TARVOK_COMMAND_FETCH_WZ, 0}, {TARVOK_COMMAND_FETCH_WZ, 0},
                                          {TARVOK_COMMAND_DOCUMENT, TARVOK_SUBCODE_REMARK},
                                          {TARVOK_COMMAND_DOCUMENT, 36}, {12, TARVOK_SUBCODE_REMARK},
                                          {0x4301, 0}, {1, 1}};
    const int32_t *command = commands[Pick(std::size(commands))];
    PlaceCursor();
    std::vector<Record> before = SalesFile();
    Record cursor{};
    TarvokReadListRecord(TarvokCursor(), cursor.data());
    TarvokLogClear();

    int32_t result = 0;
    StandinFault fault{};
    DWORD code = TarvokGiveCommand(command[0], command[1], &result, &fault);
    CheckEnding(code, fault);
    CheckLoggedEndings();

    std::vector<Record> after = SalesFile();
    ASSERT_GE(after.size(), before.size()) << "records lost at step " << step_;
    int blanked = 0;
    for (size_t i = 0; i < before.size(); ++i) {
      if (after[i] == before[i]) continue;
      SCOPED_TRACE(testing::Message() << "record " << i << " at step " << step_ << ", command " << command[0]);
      ASSERT_EQ(command[0], TARVOK_COMMAND_FETCH_WZ);
      ASSERT_TRUE(IsZero(after[i])) << "changed, not blanked";
      ASSERT_TRUE(LoggedConfirmation()) << "blanked without a confirmed dialog 350" << LogDump();
      ASSERT_EQ(Int32At(before[i], TARVOK_SALES_CUSTOMER_NO), Int32At(cursor, TARVOK_SALES_CUSTOMER_NO));
      ASSERT_EQ(Int32At(before[i], TARVOK_SALES_DOCUMENT_ID), Int32At(cursor, TARVOK_SALES_DOCUMENT_ID));
      ++blanked;
    }
    ASSERT_LE(blanked, 1) << "at step " << step_;
    blanked_ += blanked;
    if (after.size() > before.size()) {
      ASSERT_EQ(command[0], TARVOK_COMMAND_FETCH_WZ) << "records added at step " << step_;
    }
  }

  LoadedPlugin plugin_;
  std::unique_ptr<ImportReplacement> box_;
  std::set<uint32_t> missing_;
  std::string folder_;
  char description_[67];
  int step_ = 0;
  int abandoned_ = 0;  // calls that ended in the documented exception
  int blanked_ = 0;    // reserved invoices that gave way
};

TEST_F(HostileHost, NoHostBehaviourCrashesThePluginOrChangesARecordItMayNot) {
  printf("seed %u, %d commands\n", kSeed, kCommands);
  for (step_ = 0; step_ < kCommands; ++step_) {
    if (step_ % kCommandsPerLoad == 0) {
      ASSERT_NO_FATAL_FAILURE(Reload());
      ASSERT_NO_FATAL_FAILURE(Guarded([&] { plugin_.Entry30001()(this, description_); }));
    }
    ASSERT_NO_FATAL_FAILURE(SpoilHostBehaviour());
    if (Chance(3)) {
      ASSERT_NO_FATAL_FAILURE(EnterPlugin());
    } else {
      ASSERT_NO_FATAL_FAILURE(GiveCommand());
    }
    if (HasFailure()) FAIL() << "seed " << kSeed << ", step " << step_;
  }
  printf("%d calls abandoned, %d reserved invoices blanked\n", abandoned_, blanked_);
  EXPECT_GT(abandoned_, 0) << "the soak never met a missing function";
  EXPECT_GT(blanked_, 0) << "the soak never completed a fetch";
}

}  // namespace
