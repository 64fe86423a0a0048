// The test set-up itself: GoogleTest runs under Wine through ctest, and a
// test gets what the plug-in's tests rely on: the code page 1250 and a
// display on which a real message box comes up and a window hook answers it.
#include <windows.h>

#include <cstring>
#include <stdexcept>

#include <gtest/gtest.h>

namespace {

TEST(TestSetUp, RunsUnderWine) {
  // Exported by Wine's ntdll only.
  EXPECT_NE(GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version"), nullptr);
}

TEST(TestSetUp, AnsiCodePageIs1250) {
  EXPECT_EQ(GetACP(), 1250u) << "the test's Wine process did not get LC_ALL=pl_PL.UTF-8";
}

// Only when the start-up registered the DWARF unwind tables (GCC's
// crtbegin.o, which the clang build must link too); else the throw ends the
// program.
TEST(TestSetUp, ThrownExceptionReachesItsHandler) {
  EXPECT_THROW(throw std::runtime_error("unwound"), std::runtime_error);
}

HHOOK boxHook;
int boxesSeen;

LRESULT CALLBACK PressIgnore(int code, WPARAM wp, LPARAM lp) {
  char cls[16] = "";
  HWND window = reinterpret_cast<HWND>(wp);
  if (code == HCBT_ACTIVATE && GetClassNameA(window, cls, sizeof cls) &&
      std::strcmp(cls, "#32770") == 0) {
    ++boxesSeen;
    PostMessageA(window, WM_COMMAND, MAKEWPARAM(IDIGNORE, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(window, IDIGNORE)));
  }
  return CallNextHookEx(boxHook, code, wp, lp);
}

TEST(TestSetUp, MessageBoxIsShownAndAnsweredByHook) {
  boxHook = SetWindowsHookExA(WH_CBT, PressIgnore, nullptr, GetCurrentThreadId());
  ASSERT_NE(boxHook, nullptr);
  int answer = MessageBoxA(nullptr, "smoke", "smoke", MB_ABORTRETRYIGNORE);
  UnhookWindowsHookEx(boxHook);
  // -1: Wine could not show the box (no display, or the wineserver's desktop
  // was started without one).
  EXPECT_EQ(answer, IDIGNORE);
  EXPECT_EQ(boxesSeen, 1);
}

}  // namespace
