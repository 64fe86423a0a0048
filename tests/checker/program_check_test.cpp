// The check of a customer's program on copies of the stand-in TARVOK.DLL
// with some of its exports taken out (their export address entries zeroed,
// the checksum put right).
#include <gtest/gtest.h>

#include "checker/pe_file.h"
#include "checker/plugin_check.h"
#include "checker_files.h"

namespace {

// A copy of the stand-in host module that lacks the given ordinals.
Bytes HostWithout(std::initializer_list<unsigned> ordinals) {
  Bytes bytes = BuiltFile("TARVOK.DLL");
  checker::PeFile pe;
  checker::PeProblem problem;
  // An empty result stands for a host module that does not parse; a caller can test for it before
  // writing the file.
  if (!pe.Parse(bytes, &problem)) return {};
  IMAGE_EXPORT_DIRECTORY e;
  pe.ReadRva(pe.Directory(IMAGE_DIRECTORY_ENTRY_EXPORT)->VirtualAddress, &e);
  for (unsigned ordinal : ordinals) {
    // The export address table has one 4-byte entry per ordinal, counted from Base: with a Base of
    // 22000, ordinal 22123 would be entry 123, 492 bytes in. A zero entry means an unused ordinal,
    // and the other ordinals keep their places.
    size_t at = 0;
    if (pe.FileOffset(e.AddressOfFunctions + (ordinal - e.Base) * 4, 4, &at)) memset(&bytes[at], 0, 4);
  }
  // Comes after the last zeroed entry, because the sum covers those bytes too.
  SetChecksum(&bytes);
  return bytes;
}

struct Case {
  const char *name;
  // The list does not own its numbers, so a Case copied out of the table must not outlive it.
  std::initializer_list<unsigned> missing;
  int status;
  // Each text must occur somewhere in the output; their order is not checked.
  std::vector<std::string> says;
};

TEST(ProgramCheckTest, ReportsWhatIsMissingAndWhatTheUserSees) {
  // The plug-in imports 30005 directly, so its lack stops the load itself, while a lack of the
  // others shows only when they are called. One missing function already gives kDoesNotFit and
  // turns 33 of 33 into 32 of 33. The box title is split before its D because D is a hex digit and
  // would be read as part of the \x84 escape.
  const Case kCases[] = {
      {"every ordinal there",
       {},
       checker::kFits,
       {"33 of the 33 program functions", "has everything the plug-in needs"}},
      {"no 30005",
       {30005},
       checker::kDoesNotFit,
       {"FAIL  30005 HostTranslateException", "Windows refuses to load Merokast.dll at all", "CANNOT LOAD"}},
      {"no 30007",
       {30007},
       checker::kDoesNotFit,
       {"FAIL  30007 HostDelayLoadHook", "LACKS what the plug-in needs (1 above)"}},
      {"no HostMessage, which has a substitute",
       {52028},
       checker::kDoesNotFit,
       {"FAIL  52028 HostMessage: fetch: the question before it",
        "the \"POWA\xC5\xBBNY B\xC5\x81\xC4\x84"
        "D WTYCZKI\" box (Abort, Retry, Ignore)",
        "Ignore: the call returns 0 (a do-nothing substitute)",
        "after Ignore no such box comes again, for any function, until the program restarts",
        "Abort: the call is abandoned, and so is every later call of it, without a box,", "32 of the 33"}},
      {"no HostRemarksInit, which has none",
       {22123},
       checker::kDoesNotFit,
       {"FAIL  22123 HostRemarksInit: remark command",
        "Ignore: this ordinal has no do-nothing substitute, so the call is abandoned as after Abort"}},
      {"two missing",
       {51594, 33197},
       checker::kDoesNotFit,
       {"FAIL  33197 HostRefresh", "FAIL  51594 HostInterfaceVersion", "(2 above)"}},
  };
  ScratchFolder folder;
  for (const Case &c : kCases) {
    Bytes host = HostWithout(c.missing);
    ASSERT_FALSE(host.empty()) << c.name;
    // All cases share this path; the assert on the write keeps a case from being judged on the
    // file of the one before.
    std::string path = folder.Path("TARVOK.DLL");
    ASSERT_TRUE(WriteBytes(path, host)) << c.name;
    Verdict verdict = CheckProgramAt(path);
    EXPECT_EQ(verdict.status, c.status) << c.name << ":\n" << verdict.output;
    for (const std::string &text : c.says)
      EXPECT_NE(verdict.output.find(text), std::string::npos) << c.name << " should say: " << text << "\n"
                                                              << verdict.output;
  }
}

TEST(ProgramCheckTest, FolderIsReadForItsTarvokDll) {
  ScratchFolder folder;
  // An empty name leaves the folder's path with a trailing backslash. This must run before the
  // write below, while the folder has no TARVOK.DLL.
  Verdict empty = CheckProgramAt(folder.Path(""));
  EXPECT_EQ(empty.status, checker::kDamaged) << empty.output;
  EXPECT_NE(empty.output.find("TARVOK.DLL cannot be read: give the program's TARVOK.DLL or the folder"),
            std::string::npos)
      << empty.output;
  // With no ordinals given, no entry is zeroed and the module stays complete.
  ASSERT_TRUE(WriteBytes(folder.Path("TARVOK.DLL"), HostWithout({})));
  Verdict found = CheckProgramAt(folder.Path(""));
  EXPECT_EQ(found.status, checker::kFits) << found.output;
}

TEST(ProgramCheckTest, DamagedOrWrongHostModuleIsSaidSo) {
  ScratchFolder folder;
  Bytes cut = BuiltFile("TARVOK.DLL");
  cut.resize(cut.size() / 2);
  ASSERT_TRUE(WriteBytes(folder.Path("TARVOK.DLL"), cut));
  Verdict damaged = CheckProgramAt(folder.Path("TARVOK.DLL"));
  EXPECT_EQ(damaged.status, checker::kDamaged) << damaged.output;
  EXPECT_NE(damaged.output.find("the file is cut off at"), std::string::npos) << damaged.output;
  // Replaces the cut copy with a whole file of the wrong kind, which must give kDoesNotFit, not
  // kDamaged.
  ASSERT_TRUE(WriteBytes(folder.Path("TARVOK.DLL"), BuiltFile("checker/Checker64.dll")));
  Verdict wrong = CheckProgramAt(folder.Path("TARVOK.DLL"));
  EXPECT_EQ(wrong.status, checker::kDoesNotFit) << wrong.output;
  EXPECT_NE(wrong.output.find("a 64-bit file"), std::string::npos) << wrong.output;
}

}  // namespace
