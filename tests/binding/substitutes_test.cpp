// The substitute a missing host function takes when the user ignores it: the
// ordinal's last two digits decide whether there is one, and how many bytes it
// removes unless the plug-in knows the function's real form.
#include "binding_fixture.h"

namespace {

constexpr int kAbandoned = -1;

struct SubstituteCase {
  unsigned ordinal;
  const char *why;
  int removedBytes;  // kAbandoned: no substitute
};

const SubstituteCase kSubstitutes[] = {
    {33199, "...99: caller removes", 0},
    {20000, "...00", 0},
    {20012, "...12", 12},
    {52156, "...56: the largest", 56},
    {52258, "...58: above 56", kAbandoned},
    {52160, "...60: above 56", kAbandoned},
    {20013, "...13: not a multiple of 4", kAbandoned},
    // Called by the plug-in, so its form is known: the digits decide whether,
    // the form how much.
    {52028, "HostMessage, 3 arguments, not 28 bytes", 12},
    {52020, "HostAddDialogHandler, 2 arguments, not 20 bytes", 8},
    {52224, "HostProfileValue, caller removes, not 24 bytes", 0},
    {52256, "HostGetTable, 1 argument, not 56 bytes", 4},
    {22124, "HostRemarksDone, object in ECX only, not 24 bytes", 0},
    {22136, "HostRemarksStore, 1 argument besides ECX, not 36 bytes", 4},
    {50516, "HostOpenTableFile, 4 arguments, as its digits say", 16},
    {52030, "HostShowError: ...30 gives none, whatever its form", kAbandoned},
};

TEST_F(BindingTest, MissingFunctionIgnoredTakesTheSubstituteItsDigitsOrItsDeclaredFormGive) {
  // More words than any substitute removes, so that what it removes shows.
  const std::vector<uint32_t> words(15, 0xA5A5A5A5);
  const int pushedBytes = static_cast<int>(words.size() * 4);
  for (const SubstituteCase &row : kSubstitutes) {
    SCOPED_TRACE(testing::Message() << row.ordinal << " (" << row.why << ")");
    ASSERT_NO_FATAL_FAILURE(Reload(plugin_.path()));
    TarvokSetMissing(row.ordinal, 1);  // -1 for those the host never had
    ASSERT_EQ(GetProcAddress(HostModule(), MAKEINTRESOURCEA(row.ordinal)), nullptr);
    size_t boxesBefore = boxes_.shown().size();
    boxes_.Answer(IDIGNORE);

    GuardedCall made = CallHostImport(row.ordinal, words, 0x0ECC0ECC);
    EXPECT_EQ(boxes_.shown().size(), boxesBefore + 1);
    if (row.removedBytes == kAbandoned) {
      EXPECT_EQ(made.code, kAbandonedCall) << made;
      EXPECT_FALSE(made.returned) << made;
      continue;
    }
    ASSERT_TRUE(made.returned) << made;
    EXPECT_EQ(made.raw.eax, 0u);
    EXPECT_EQ(pushedBytes - made.raw.bytesLeft, row.removedBytes) << "bytes removed";
  }
}

}  // namespace
