// The binder between the plug-in's call and the host function it binds keeps
// every register and the flags, on the first call (through the binder) and
// on later ones (straight through the slot).
#include <cstring>

#include "binding_fixture.h"
#include "import_replacement.h"
#include "register_snapshot.h"

namespace {

constexpr unsigned kRecorderOrdinal = 20001;  // declared, never called by the plug-in

FARPROC(WINAPI *RealGetProcAddress)(HMODULE, LPCSTR);

// The host's lookup, except that the recorder stands in for one ordinal.
FARPROC WINAPI LookupWithRecorder(HMODULE module, LPCSTR name) {
  if (reinterpret_cast<uintptr_t>(name) == kRecorderOrdinal)
    return reinterpret_cast<FARPROC>(reinterpret_cast<void *>(&RecordRegisters));
  return RealGetProcAddress(module, name);
}

struct RegisterCase {
  const char *name;
  uint32_t flags;
};

const RegisterCase kRegisterCases[] = {
    {"every arithmetic flag set", 0x0002 | kArithmeticFlags},
    {"every arithmetic flag clear", 0x0002},
    {"carry and overflow only", 0x0002 | 0x0001 | 0x0800},
};

TEST_F(BindingTest, FirstAndLaterCallReachTheHostWithEveryRegisterAndFlagUnchanged) {
  RealGetProcAddress = &GetProcAddress;
  ImportReplacement lookup(plugin_.module(), "kernel32.dll", "GetProcAddress",
                           reinterpret_cast<const void *>(&LookupWithRecorder));
  ASSERT_TRUE(lookup.replaced());
  const void *stub = plugin_.ProbeStub()(kRecorderOrdinal, 0);
  ASSERT_NE(stub, nullptr);
  void **slot = Slot(kRecorderOrdinal);
  void *binder = *slot;

  for (const RegisterCase &row : kRegisterCases) {
    *slot = binder;  // each case binds anew
    for (const char *call : {"first call, through the binder", "later call"}) {
      SCOPED_TRACE(testing::Message() << row.name << ", " << call);
      const uint32_t values[kRegisterCount] = {0xA1A1A1A1, 0xC2C2C2C2, 0xD3D3D3D3, 0xB4B4B4B4,
                                               0x51515151, 0xD1D1D1D1, 0xBEBEBEBE, row.flags};
      memset(RegistersAtEntry, 0, sizeof RegistersAtEntry);
      CallWithRegisters(stub, values);
      for (int r = kEax; r <= kEbp; ++r) EXPECT_EQ(RegistersAtEntry[r], values[r]) << "register " << r;
      EXPECT_EQ(RegistersAtEntry[kFlags] & (kArithmeticFlags | kDirectionFlag), row.flags & kArithmeticFlags);
      EXPECT_EQ(*slot, reinterpret_cast<void *>(&RecordRegisters));
    }
  }
}

}  // namespace
