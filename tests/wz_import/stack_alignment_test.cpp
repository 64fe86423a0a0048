// Every routine a host calls, called at each stack alignment a host of
// another toolchain may give (it guarantees 4 bytes): the entry points, the
// sales-table command handler and the dialog callbacks each remove their own
// arguments, keep EBX, ESI, EDI and EBP, and the remarks object's storage is
// aligned as declared whatever the host's ESP.
#include <cstring>
#include <functional>

#include "raw_call.h"
#include "standin_guard.h"
#include "wz_fixture.h"

namespace {

// The alignment the plug-in declares for the remarks object's storage.
constexpr uint32_t kRemarksAlignment = 8;

uint32_t Word(const void *pointer) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer)); }

const void *PluginEntry(int ordinal) {
  return reinterpret_cast<const void *>(GetProcAddress(GetModuleHandleA(kPluginFile), MAKEINTRESOURCEA(ordinal)));
}

class StackAlignmentTest : public WzImportTest {
 protected:
  // The handler the plug-in put into table 44's object at its start.
  const void *CommandHandler() const {
    return TarvokValueAt<const void *>(SalesTableObject(), TARVOK_TABLE_HANDLER);
  }

  std::vector<uint32_t> CommandWords(int32_t command, int32_t subcode) const {
    TarvokCommandArgs a = Args();
    return {static_cast<uint32_t>(command), static_cast<uint32_t>(a.context), Word(a.rowCount), Word(a.rows),
            a.opaque1, Word(a.table), Word(a.listHandleRef), Word(a.stream), static_cast<uint32_t>(a.listParam),
            static_cast<uint32_t>(subcode), a.opaque2};
  }
};

struct HostCall {
  const char *name;
  std::function<void()> arrange;
  std::function<const void *()> target;
  std::function<std::vector<uint32_t>()> words;
  uint32_t bytesLeft;  // what the caller removes itself
  int64_t eax;         // kNoResult for a routine that returns none
};

constexpr int64_t kNoResult = -1;

TEST_F(StackAlignmentTest, EveryRoutineAHostCallsRemovesItsArgumentsAndKeepsRegistersAtEveryAlignment) {
  PutCursorOn(DocumentWithRemark());
  constexpr int32_t kHostHandlerResult = 77;
  TarvokSetHandlerResult(kHostHandlerResult);
  char description[80];
  const HostCall calls[] = {
      {"30001 stop", [] {}, [] { return PluginEntry(30001); }, [] { return std::vector<uint32_t>{0, 0}; }, 0, 0},
      {"30001 start", [] {}, [] { return PluginEntry(30001); },
       [&] { return std::vector<uint32_t>{1, Word(description)}; }, 0, 0},
      {"30008 report", [] {}, [] { return PluginEntry(30008); }, [] { return std::vector<uint32_t>{1}; }, 0, 0},
      {"30008 notice", [] {}, [] { return PluginEntry(30008); }, [] { return std::vector<uint32_t>{0}; }, 0, 0},
      {"30009", [] {}, [] { return PluginEntry(30009); }, [] { return std::vector<uint32_t>{}; }, 0, kNoResult},
      {"remark command, stored", [] { TarvokQueueTemplateAnswer(TARVOK_TEMPLATE_ACCEPTED, nullptr); },
       [&] { return CommandHandler(); },
       [&] { return CommandWords(TARVOK_COMMAND_DOCUMENT, TARVOK_SUBCODE_REMARK); }, 0, kHostHandlerResult},
      {"fetch command, answered no", [] { TarvokQueueMessageAnswer(TARVOK_ANSWER_NO); },
       [&] { return CommandHandler(); }, [&] { return CommandWords(TARVOK_COMMAND_FETCH_WZ, 0); }, 0,
       kHostHandlerResult},
      {"dialog 350, fill", [] {}, [] { return TarvokDialogHandler(350); },
       [] { return std::vector<uint32_t>{0, static_cast<uint32_t>(TARVOK_FILL_FIELDS)}; }, 0, 0},
      {"dialog 1227, fill", [] {}, [] { return TarvokDialogHandler(1227); },
       [] { return std::vector<uint32_t>{0, static_cast<uint32_t>(TARVOK_FILL_FIELDS)}; }, 0, 0},
  };
  int remarksObjects = 0;
  for (uint32_t alignment : {0u, 4u, 8u, 12u}) {
    for (const HostCall &call : calls) {
      SCOPED_TRACE(testing::Message() << call.name << ", ESP = " << alignment << " mod 16");
      TarvokLogClear();
      call.arrange();
      const void *target = call.target();
      ASSERT_NE(target, nullptr);
      std::vector<uint32_t> words = call.words();
      RawCallResult made;
      StandinFault fault{};
      ASSERT_EQ(CallGuarded([&] { made = CallRaw(target, words, 0, 0, alignment); }, &fault), 0u)
          << "exception 0x" << std::hex << fault.code;
      EXPECT_EQ(made.bytesLeft, static_cast<int32_t>(call.bytesLeft));
      EXPECT_EQ(made.registersChanged, 0u);
      if (call.eax != kNoResult) {
        EXPECT_EQ(made.eax, call.eax);
      }
      for (const LogEntry &init : EntriesOf(kHostRemarksInit)) {
        EXPECT_EQ(init.call.ecx % kRemarksAlignment, 0u) << "remarks storage at 0x" << std::hex << init.call.ecx;
        ++remarksObjects;
      }
    }
  }
  EXPECT_EQ(remarksObjects, 4 * 2) << "two objects at each alignment";
}

}  // namespace
