// Two threads abandoning missing host functions at the same moment, steered
// so that they meet: the two emptied slots' bits share a word, and both
// threads have filled their abandoned-call records before either host
// handler reads its own.  Neither may lose the other's work.
#include <atomic>
#include <map>
#include <thread>
#include <vector>

#include "host/calling_forms.h"
#include "binding_fixture.h"
#include "import_replacement.h"

namespace {

constexpr unsigned kConverter = 52158;
constexpr int kThreads = 2;

// Both parties of a trial arrive before either goes on.  A party that waits
// too long (the other never came) goes on anyway, and the test fails on what
// follows rather than hanging.
class Meeting {
 public:
  void Meet() {
    unsigned arrived = count_.fetch_add(1) + 1;
    unsigned goal = (arrived + kThreads - 1) / kThreads * kThreads;
    ULONGLONG giveUp = GetTickCount64() + 5000;
    while (count_.load() < goal && GetTickCount64() < giveUp) YieldProcessor();
  }

 private:
  std::atomic<unsigned> count_{0};
};

std::atomic<bool> Steering;
Meeting AtLookup;  // both lookups fail at once: the two slots are emptied together
Meeting AtRaise;   // both records are filled before either handler reads one
std::atomic<int> Lookups[65536];
std::atomic<int> Boxes;

int32_t HOST_FORM_H KeepText(char *, const char *, int32_t, int32_t) { return 1; }

// The host lacks every function but its converter, which keeps the text.
FARPROC WINAPI LookupWithoutHost(HMODULE, LPCSTR name) {
  unsigned ordinal = static_cast<unsigned>(reinterpret_cast<uintptr_t>(name));
  if (ordinal == kConverter) return reinterpret_cast<FARPROC>(reinterpret_cast<void *>(&KeepText));
  // A second lookup is the fault under test: its thread meets no one there.
  if (ordinal < 65536 && ++Lookups[ordinal] == 1 && Steering) AtLookup.Meet();
  return nullptr;
}

int WINAPI AbortingBox(HWND, LPCSTR, LPCSTR, UINT) {
  ++Boxes;
  return IDABORT;
}

LONG CALLBACK MeetAtRaise(EXCEPTION_POINTERS *exception) {
  if (Steering && exception->ExceptionRecord->ExceptionCode == kAbandonedCall) AtRaise.Meet();
  return EXCEPTION_CONTINUE_SEARCH;
}

struct Row {
  int row;
  unsigned ordinal;
};

struct Call {
  const Row *row = nullptr;
  GuardedCall made;
};

class TwoThreadsTest : public BindingTest {
 protected:
  // Pairs of rows whose bits share a word of the emptied-slot table, one
  // row of each pair for each thread.  Left out: the converter's row, and the
  // repeated ordinals, whose twin slots are looked up once each.
  std::vector<std::pair<Row, Row>> PairsSharingAWord() const {
    std::vector<Row> rows;
    std::map<unsigned, int> rowsOf;
    for (int row = 0, count = plugin_.ProbeSlotCount()(); row < count; ++row) {
      rows.push_back({row, plugin_.ProbeRowOrdinal()(row)});
      ++rowsOf[rows.back().ordinal];
    }
    auto usable = [&](const Row &row) { return row.ordinal != kConverter && rowsOf[row.ordinal] == 1; };
    std::vector<std::pair<Row, Row>> pairs;
    for (size_t i = 0; i + 1 < rows.size(); i += 2) {
      const Row &a = rows[i], &b = rows[i + 1];
      if (a.row / 32 == b.row / 32 && usable(a) && usable(b)) pairs.push_back({a, b});
    }
    return pairs;
  }

  GuardedCall CallRow(const Row &row) { return CallHostImport(row.ordinal, {}); }
};

void ExpectOwnRecord(const Call &call, void **slot) {
  SCOPED_TRACE(testing::Message() << "row " << call.row->row << ", ordinal " << call.row->ordinal);
  EXPECT_EQ(call.made.code, kAbandonedCall) << call.made;
  EXPECT_EQ(call.made.fault.delayLoad.dlp.dwOrdinal, call.row->ordinal) << call.made;
  EXPECT_EQ(call.made.fault.delayLoad.ppfn, reinterpret_cast<FARPROC *>(slot)) << call.made;
}

TEST_F(TwoThreadsTest, TwoAbortedFunctionsOfOneWordAbandonedAtOnceKeepBothSlotsEmptiedAndEachExceptionNamesItsOwnCall) {
  ImportReplacement lookup(plugin_.module(), "kernel32.dll", "GetProcAddress",
                           reinterpret_cast<const void *>(&LookupWithoutHost));
  ImportReplacement box(plugin_.module(), "user32.dll", "MessageBoxA", reinterpret_cast<const void *>(&AbortingBox));
  ASSERT_TRUE(lookup.replaced());
  ASSERT_TRUE(box.replaced());
  PVOID meetAtRaise = AddVectoredExceptionHandler(1, MeetAtRaise);
  ASSERT_NE(meetAtRaise, nullptr);

  const std::vector<std::pair<Row, Row>> pairs = PairsSharingAWord();
  ASSERT_GT(pairs.size(), 1000u);
  std::vector<Call> calls[kThreads];
  Steering = true;
  auto abandonEach = [&](int thread) {
    for (const auto &pair : pairs) {
      const Row &row = thread == 0 ? pair.first : pair.second;
      calls[thread].push_back({&row, CallRow(row)});
    }
  };
  std::thread second(abandonEach, 1);
  abandonEach(0);
  second.join();
  Steering = false;
  RemoveVectoredExceptionHandler(meetAtRaise);

  for (const std::vector<Call> &made : calls)
    for (const Call &call : made) ExpectOwnRecord(call, Slot(call.row->ordinal));
  EXPECT_EQ(Boxes, static_cast<int>(2 * pairs.size()));

  // A slot whose bit was lost is bound again: a lookup and a box.
  for (const auto &pair : pairs)
    for (const Row *row : {&pair.first, &pair.second}) {
      ExpectOwnRecord({row, CallRow(*row)}, Slot(row->ordinal));
      EXPECT_EQ(Lookups[row->ordinal], 1) << "ordinal " << row->ordinal;
    }
  EXPECT_EQ(Boxes, static_cast<int>(2 * pairs.size())) << "a box came again for an aborted function";
}

}  // namespace
