// The binding inside the plug-in as shipped: the host functions its own start
// calls, missing in the host.
#include "binding_fixture.h"
#include "standin_ordinals.h"

namespace {

// Overriding PluginFile makes the fixture load the shipped plug-in instead of the probe, so the
// calls come from the plug-in's own code and not from CallHostImport.
class ShippedPluginBinding : public BindingTest {
 protected:
  const char *PluginFile() const override { return kPluginFile; }

  GuardedCall Start() {
    return CallRoutine(reinterpret_cast<const void *>(plugin_.Entry30001()),
                       {1, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(description_))});
  }

  // Reads the image size from the headers of the loaded module. The range is half open: base is
  // inside, base + SizeOfImage is not.
  bool InPlugin(const void *address) const {
    auto *base = reinterpret_cast<const char *>(plugin_.module());
    auto *nt = reinterpret_cast<const IMAGE_NT_HEADERS32 *>(
        base + reinterpret_cast<const IMAGE_DOS_HEADER *>(base)->e_lfanew);
    auto *at = static_cast<const char *>(address);
    return at >= base && at < base + nt->OptionalHeader.SizeOfImage;
  }

  // A member, so that the buffer handed to the entry routine outlives each start, also one that is
  // abandoned midway.
  char description_[80] = {};
};

// Its two calls of HostAddDialogHandler take the substitute of the declared
// two-argument form; the one its digits give would remove 20 bytes.
TEST_F(ShippedPluginBinding, StartWithHostAddDialogHandlerMissingAndIgnoredRunsToItsEndWithTheStackIntact) {
  // Zero confirms that the host had the function until now.
  ASSERT_EQ(TarvokSetMissing(kHostAddDialogHandler, 1), 0);
  boxes_.Answer(IDIGNORE);
  GuardedCall start = Start();
  ASSERT_TRUE(start.returned) << start;
  EXPECT_EQ(start.raw.eax, 0u) << "started";
  // Removing 20 bytes instead of 8 would put the stack off by 12 at each of the two calls.
  EXPECT_EQ(start.raw.bytesLeft, 0);
  EXPECT_TRUE(BoxesAre(boxes_.shown(), {ConvertedBox(plugin_.LoaderPath(), kHostAddDialogHandler)}));
  EXPECT_EQ(LookupsOf(kHostAddDialogHandler), 1);
  EXPECT_TRUE(HostCallsOf(kHostAddDialogHandler).empty());
}

TEST_F(ShippedPluginBinding, StartWithHostInterfaceVersionMissingAndAbortedIsAbandonedAndSoIsTheNextStart) {
  ASSERT_EQ(TarvokSetMissing(kHostInterfaceVersion, 1), 0);
  // Queued once for two starts: the second has to be abandoned without asking.
  boxes_.Answer(IDABORT);
  for (int start = 1; start <= 2; ++start) {
    SCOPED_TRACE(start == 1 ? "first start" : "second start");
    GuardedCall made = Start();
    EXPECT_FALSE(made.returned) << made;
    ASSERT_EQ(made.code, kAbandonedCall) << made;
    EXPECT_EQ(made.fault.delayLoad.dlp.dwOrdinal, static_cast<DWORD>(kHostInterfaceVersion));
    EXPECT_EQ(made.fault.delayLoad.hmodCur, HostModule());
    // The exact slot is not compared, only that it lies within the plug-in's image.
    EXPECT_TRUE(InPlugin(made.fault.delayLoad.ppfn)) << "the slot is the plug-in's";
    EXPECT_TRUE(BoxesAre(boxes_.shown(), {ConvertedBox(plugin_.LoaderPath(), kHostInterfaceVersion)}));
    EXPECT_EQ(LookupsOf(kHostInterfaceVersion), 1);
  }
}

}  // namespace
