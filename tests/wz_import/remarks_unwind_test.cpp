// An exception through either block of the remark command that holds a host
// remarks object, on the first remark command after a load: the host raises
// inside one of the block's calls, or the function is missing and the user
// aborts it.  The host's unwind destroys every object that was built, before
// the host's guard resumes, and only calls: the destruction was bound before
// the object's exception frame went in.
#include <windows.h>

#include "import_replacement.h"
#include "wz_fixture.h"

namespace {

constexpr uint32_t kFaultInHost = 0xE0000ABC;
constexpr DWORD kAbandonedCall = 0xC06D007F;

int BoxesShown;
int WINAPI AbortingBox(HWND, LPCSTR, LPCSTR, UINT) {
  ++BoxesShown;
  return IDABORT;
}

enum class Failure { kHostRaises, kMissingAndAborted };

struct UnwindCase {
  const char *name;
  int32_t ordinal;  // the call that fails
  Failure failure;
  bool secondBlock;  // the dialog is accepted, so that the remark is stored
  int objectsBuilt;  // remarks objects whose HostRemarksInit returned
};

const UnwindCase kUnwindCases[] = {
    {"InitRaises", kHostRemarksInit, Failure::kHostRaises, false, 0},
    {"InitMissing", kHostRemarksInit, Failure::kMissingAndAborted, false, 0},
    {"LoadRaises", kHostRemarksLoad, Failure::kHostRaises, false, 1},
    {"LoadMissing", kHostRemarksLoad, Failure::kMissingAndAborted, false, 1},
    {"StoreRaises", kHostRemarksStore, Failure::kHostRaises, true, 2},
    {"StoreMissing", kHostRemarksStore, Failure::kMissingAndAborted, true, 2},
    {"RefreshRaises", kHostRefresh, Failure::kHostRaises, true, 2},
    {"RefreshMissing", kHostRefresh, Failure::kMissingAndAborted, true, 2},
    // Its box comes before the first object is built; nothing is left to destroy.
    {"DoneMissing", kHostRemarksDone, Failure::kMissingAndAborted, false, 0},
};

void PrintTo(const UnwindCase &c, std::ostream *out) { *out << c.name; }

class RemarksUnwind : public WzImportTest, public ::testing::WithParamInterface<UnwindCase> {};

TEST_P(RemarksUnwind, EveryObjectBuiltIsDestroyedBeforeTheGuardResumesAndTheDestructionWasBoundFirst) {
  const UnwindCase &c = GetParam();
  PutCursorOn(DocumentWithRemark());
  if (c.secondBlock) TarvokQueueTemplateAnswer(TARVOK_TEMPLATE_ACCEPTED, nullptr);
  if (c.failure == Failure::kHostRaises)
    TarvokRaiseInCall(static_cast<uint32_t>(c.ordinal), 0, kFaultInHost);
  else
    ASSERT_EQ(TarvokSetMissing(static_cast<uint32_t>(c.ordinal), 1), 0);
  HMODULE plugin = GetModuleHandleA(kPluginFile);
  ASSERT_EQ(TarvokWatchImports(plugin), 2);
  BoxesShown = 0;
  DWORD code;
  StandinFault fault{};
  {
    ImportReplacement box(plugin, "user32.dll", "MessageBoxA", reinterpret_cast<const void *>(&AbortingBox));
    ASSERT_TRUE(box.replaced());
    int32_t result = 0;
    code = TarvokGiveCommand(TARVOK_COMMAND_DOCUMENT, TARVOK_SUBCODE_REMARK, &result, &fault);
  }
  TarvokUnwatchImports();

  if (c.failure == Failure::kHostRaises) {
    EXPECT_EQ(code, kFaultInHost);
    EXPECT_EQ(BoxesShown, 0);
  } else {
    EXPECT_EQ(code, kAbandonedCall);
    EXPECT_EQ(fault.delayLoad.dlp.dwOrdinal, static_cast<DWORD>(c.ordinal)) << "the exception names the call";
    EXPECT_EQ(BoxesShown, 1);
  }
  std::vector<LogEntry> exceptions = EntriesOf(TARVOK_EVENT_EXCEPTION);
  ASSERT_EQ(exceptions.size(), 1u) << "one exception, none raised during the unwind";
  EXPECT_EQ(exceptions[0].call.args[0], code);

  // Each object whose construction returned is destroyed once, alive, before
  // the guard resumed; no other is.
  std::vector<LogEntry> built;
  for (const LogEntry &init : EntriesOf(kHostRemarksInit))
    if (init.call.hasEcx) built.push_back(init);
  std::vector<LogEntry> destroyed = EntriesOf(kHostRemarksDone);
  ASSERT_EQ(built.size(), static_cast<size_t>(c.objectsBuilt));
  ASSERT_EQ(destroyed.size(), built.size());
  for (size_t i = 0; i < built.size(); ++i) {
    SCOPED_TRACE(i == 0 ? "first object" : "second object");
    EXPECT_EQ(destroyed[i].call.ecx, built[i].call.ecx);
    EXPECT_LT(built[i].index, destroyed[i].index);
    EXPECT_LT(destroyed[i].index, exceptions[0].index);
    ASSERT_GE(destroyed[i].call.extraCount, 1);
    EXPECT_EQ(destroyed[i].call.extra[0], 1u) << "the object was alive";
  }

  // HostRemarksDone was looked up before any object was built.
  int32_t doneLookup = -1;
  for (const LogEntry &lookup : EntriesOf(TARVOK_EVENT_GET_PROC_ADDRESS))
    if (lookup.call.args[1] == static_cast<uint32_t>(kHostRemarksDone) && doneLookup < 0) doneLookup = lookup.index;
  ASSERT_GE(doneLookup, 0);
  std::vector<LogEntry> inits = EntriesOf(kHostRemarksInit);
  if (!inits.empty()) {
    EXPECT_LT(doneLookup, inits[0].index);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, RemarksUnwind, ::testing::ValuesIn(kUnwindCases),
                         [](const ::testing::TestParamInfo<UnwindCase> &info) { return info.param.name; });

}  // namespace
