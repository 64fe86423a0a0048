// Host functions that the host has: bound on the first call, straight through
// afterwards, nothing bound before.
#include <set>

#include "binding_fixture.h"
#include "standin_ordinals.h"

namespace {

// Calls through the stub of a host function that takes its object or its one
// argument in ECX, as the plug-in's machine code does.
struct RegisterFormCase {
  const char *name;
  unsigned ordinal;
  uint32_t ecx;
  std::vector<uint32_t> words;  // stack arguments, all removed by the host
  bool returnsValue;
};

TEST_F(BindingTest, FirstCallReachesTheHostWithEveryArgumentAndEcxUnchangedAndTheSecondCallLooksNothingUp) {
  // HostRemarksInit builds a remarks object in the storage it is given.
  std::vector<char> remarksStorage(TARVOK_REMARKS_STORAGE);
  const uint32_t storage = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(remarksStorage.data()));
  const RegisterFormCase cases[] = {
      {"HostRemarksInit (thiscall)", kHostRemarksInit, storage, {TARVOK_TABLE_REMARKS}, false},
      {"HostRefresh (fastcall)", kHostRefresh, static_cast<uint32_t>(-5), {}, true},
  };
  // Comes back only from the host, so EAX shows that the call got there and back.
  const uint32_t kHostResult = 0x5EED1234;
  for (const auto &row : cases) {
    SCOPED_TRACE(row.name);
    ASSERT_NO_FATAL_FAILURE(Reload(plugin_.path()));
    if (row.returnsValue) TarvokForceResult(row.ordinal, -1, kHostResult);
    for (int call = 1; call <= 2; ++call) {
      SCOPED_TRACE(call == 1 ? "first call, through the binder" : "second call");
      GuardedCall made = CallHostImport(row.ordinal, row.words, row.ecx);
      ASSERT_EQ(made.code, 0u) << made;
      if (row.returnsValue) {
        EXPECT_EQ(made.raw.eax, kHostResult);
      }
      EXPECT_EQ(made.raw.bytesLeft, 0);
      std::vector<TarvokCall> reached = HostCallsOf(row.ordinal);
      ASSERT_EQ(reached.size(), static_cast<size_t>(call));
      const TarvokCall &host = reached.back();
      EXPECT_TRUE(host.hasEcx);
      EXPECT_EQ(host.ecx, row.ecx);
      EXPECT_EQ(std::vector<uint32_t>(host.args, host.args + host.argCount), row.words);
      EXPECT_EQ(LookupsOf(row.ordinal), 1);
    }
  }
}

TEST_F(BindingTest, NothingIsBoundAfterLoadingAndAStartBindsExactlyTheHostFunctionsItLooksUp) {
  EXPECT_EQ(plugin_.ProbeBoundSlots()(), 0);
  EXPECT_TRUE(HostLookups().empty()) << ::testing::PrintToString(HostLookups());

  char description[80];
  GuardedCall start = CallRoutine(reinterpret_cast<const void *>(plugin_.Entry30001()),
                                  {1, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(description))});
  ASSERT_EQ(start.code, 0u) << start;
  EXPECT_EQ(start.raw.eax, 0u) << "the stand-in host is one the plug-in starts in";

  std::vector<unsigned> lookups = HostLookups();
  std::set<unsigned> distinct(lookups.begin(), lookups.end());
  EXPECT_EQ(distinct.size(), lookups.size()) << "each looked up once: " << ::testing::PrintToString(lookups);
  EXPECT_EQ(plugin_.ProbeBoundSlots()(), static_cast<int>(distinct.size()))
      << "looked up: " << ::testing::PrintToString(lookups);
  std::set<unsigned> called;
  for (const LogEntry &entry : standin::ReadLog())
    if (entry.call.ordinal > 0) called.insert(static_cast<unsigned>(entry.call.ordinal));
  EXPECT_EQ(called, distinct) << "host functions called and host functions looked up";
  EXPECT_TRUE(boxes_.shown().empty());
}

// Each of the four ordinals declared twice, missing in the host: each slot
// brings its own lookup and box, and ends its own call.
TEST_F(BindingTest, EachSlotOfADuplicatedOrdinalBindsOnItsOwn) {
  const unsigned kDuplicated[] = {20778, 21283, 21294, 21904};
  std::vector<ExpectedBox> expected;
  for (unsigned ordinal : kDuplicated) {
    SCOPED_TRACE(ordinal);
    for (int occurrence = 0; occurrence < 2; ++occurrence) {
      SCOPED_TRACE(occurrence == 0 ? "first slot" : "second slot");
      boxes_.Answer(IDABORT);
      expected.push_back(ConvertedBox(plugin_.LoaderPath(), ordinal));
      GuardedCall made = CallHostImport(ordinal, {}, 0, occurrence);
      EXPECT_EQ(made.code, kAbandonedCall) << made;
      EXPECT_EQ(made.fault.delayLoad.ppfn, reinterpret_cast<FARPROC *>(Slot(ordinal, occurrence)));
      EXPECT_EQ(LookupsOf(ordinal), occurrence + 1);
    }
  }
  EXPECT_TRUE(BoxesAre(boxes_.shown(), expected));
}

}  // namespace

namespace {

// The plug-in has no delay imports of its own, so nothing of it calls the
// hook: what a host can see is what attach stored.
TEST_F(BindingTest, AttachStoresTheHostsRoutine30007AsTheDelayLoadHookAndNullWhenTheHostLacksIt) {
  EXPECT_EQ(plugin_.ProbeDelayLoadHook()(),
            reinterpret_cast<const void *>(GetProcAddress(HostModule(), MAKEINTRESOURCEA(30007))));
  EXPECT_NE(plugin_.ProbeDelayLoadHook()(), nullptr);

  TarvokUnwatchImports();
  ASSERT_TRUE(plugin_.Unload());
  ASSERT_EQ(TarvokSetMissing(30007, 1), 0);
  ASSERT_TRUE(plugin_.Load(plugin_.path()));
  EXPECT_EQ(plugin_.ProbeDelayLoadHook()(), nullptr);
  ASSERT_EQ(TarvokSetMissing(30007, 0), 0);
}

}  // namespace
