// A host function that the host lacks: the real message box, the user's
// answer, and how the call ends.
#include "binding_fixture.h"
#include "import_replacement.h"
#include "long_path_copy.h"

namespace {

// Three words make 12 bytes, the amount the substitute of 20012 removes, so a correct return
// leaves bytesLeft at 0. The values differ from those the other calls push.
const std::vector<uint32_t> kThreeWords = {0x11111111, 0x22222222, 0x33333333};

// The ordinal alone would not identify the import, since an ordinal may be declared twice; ppfn
// also pins the slot the call went through. The caller has to pass the slot of the ordinal it
// called.
void ExpectAbandonedThrough(const GuardedCall &call, unsigned ordinal, void **slot) {
  EXPECT_EQ(call.code, kAbandonedCall) << call;
  EXPECT_FALSE(call.returned) << call;
  EXPECT_EQ(call.fault.delayLoad.dlp.dwOrdinal, ordinal) << call;
  EXPECT_EQ(call.fault.delayLoad.ppfn, reinterpret_cast<FARPROC *>(slot)) << call;
}

// Fits only calls whose substitute removes everything pushed. Where the caller removes the
// arguments, bytesLeft stays above 0 and has to be checked separately.
void ExpectZeroWithStackBalanced(const GuardedCall &call) {
  EXPECT_TRUE(call.returned) << call;
  EXPECT_EQ(call.raw.eax, 0u) << call;
  EXPECT_EQ(call.raw.bytesLeft, 0) << call;
}

// 20012 is never called by the plug-in and is absent from the host; its last
// digits give the substitute that removes three arguments (12 bytes).
TEST_F(BindingTest, MissingFunctionAnsweredRetryRetryIgnoreShowsTheSameBoxThreeTimesAndReturnsZeroWithTheStackBalanced) {
  // Answers are queued before the call and taken one per box, because the call does not come back
  // until its last box is answered.
  boxes_.Answer({IDRETRY, IDRETRY, IDIGNORE});
  ExpectZeroWithStackBalanced(CallHostImport(20012, kThreeWords));
  ExpectedBox box = ConvertedBox(plugin_.LoaderPath(), 20012);
  EXPECT_TRUE(BoxesAre(boxes_.shown(), {box, box, box}));
  EXPECT_EQ(LookupsOf(20012), 1) << "Retry shows the box again without a new lookup";

  // No answer is queued for this call: the first one settled the outcome, so both counts have to
  // stay where they were.
  ExpectZeroWithStackBalanced(CallHostImport(20012, kThreeWords));
  EXPECT_EQ(boxes_.shown().size(), 3u) << "the next call shows no box";
  EXPECT_EQ(LookupsOf(20012), 1);
}

// Ignore holds for the whole plug-in, not just for the slot that asked. Later missing functions
// still get one lookup each, and then their own digits decide between substitute and abandonment.
TEST_F(BindingTest, AfterAnIgnoreAnotherMissingFunctionShowsNoBoxAndTakesItsOwnSubstituteOrIsAbandoned) {
  boxes_.Answer(IDIGNORE);
  ASSERT_TRUE(CallHostImport(20012, kThreeWords).returned);

  // 33199: the substitute of a function whose caller removes the arguments.
  GuardedCall substituted = CallHostImport(33199, {0x44444444, 0x55555555});
  EXPECT_TRUE(substituted.returned) << substituted;
  EXPECT_EQ(substituted.raw.eax, 0u);
  // Two words of 4 bytes were pushed and the substitute removed 0 of them, hence 8.
  EXPECT_EQ(substituted.raw.bytesLeft, 8) << "both arguments left for the caller";
  // 52160: no substitute.
  ExpectAbandonedThrough(CallHostImport(52160, {0x66666666}), 52160, Slot(52160));

  EXPECT_EQ(boxes_.shown().size(), 1u) << "only the first missing function asked";
  EXPECT_EQ(LookupsOf(33199), 1);
  EXPECT_EQ(LookupsOf(52160), 1);
}

// The order matters: the function that asks is the one without a substitute, since 60 is above the
// largest removable count of 56. The Ignore has to be remembered even though the call it answered
// is abandoned.
TEST_F(BindingTest, IgnoreOnAnOrdinalWithoutSubstituteAbandonsTheCallAndStillIgnoresEveryLaterMissingFunction) {
  boxes_.Answer(IDIGNORE);
  ExpectAbandonedThrough(CallHostImport(52160, {0x66666666}), 52160, Slot(52160));
  ExpectZeroWithStackBalanced(CallHostImport(20012, kThreeWords));
  EXPECT_TRUE(BoxesAre(boxes_.shown(), {ConvertedBox(plugin_.LoaderPath(), 52160)}));
  EXPECT_EQ(LookupsOf(20012), 1);
}

TEST_F(BindingTest, AbortAbandonsTheCallWithTheDelayLoadRecordOfTheImport) {
  boxes_.Answer(IDABORT);
  GuardedCall made = CallHostImport(20012, kThreeWords);
  EXPECT_FALSE(made.returned) << "never back in the caller";
  // The checks below read the exception record, which describes a missing import only when this
  // code was raised, so a mismatch ends the test here.
  ASSERT_EQ(made.code, kAbandonedCall) << made;
  // The flag forbids a handler to resume at the point of the raise; the call can only be unwound.
  EXPECT_EQ(made.fault.flags & EXCEPTION_NONCONTINUABLE, static_cast<DWORD>(EXCEPTION_NONCONTINUABLE));
  EXPECT_EQ(made.fault.parameterCount, 1u);
  ASSERT_TRUE(made.fault.hasDelayLoadInfo);
  const DelayLoadInfo &info = made.fault.delayLoad;
  EXPECT_EQ(info.cb, sizeof(DelayLoadInfo));
  EXPECT_STREQ(made.fault.dllName, "TARVOK.DLL");
  // dlp holds either a name pointer or an ordinal in the same storage. This flag being false is
  // what makes dwOrdinal the member to read.
  EXPECT_FALSE(info.dlp.fImportByName);
  EXPECT_EQ(info.dlp.dwOrdinal, 20012u);
  EXPECT_EQ(info.ppfn, reinterpret_cast<FARPROC *>(Slot(20012)));
  // A module handle together with a null pfnCur says that the library was found and only the
  // function in it was not.
  EXPECT_EQ(info.hmodCur, HostModule());
  EXPECT_EQ(info.pfnCur, nullptr);
  EXPECT_EQ(info.dwLastError, static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
  EXPECT_TRUE(BoxesAre(boxes_.shown(), {ConvertedBox(plugin_.LoaderPath(), 20012)}));
}

// Unlike Ignore, Abort is remembered per function: 20012 stays abandoned without asking, while
// 20000 still gets its own lookup and box.
TEST_F(BindingTest, AfterAbortALaterCallIsAbandonedWithoutBoxOrLookupAndAnotherMissingFunctionStillBringsTheBox) {
  boxes_.Answer(IDABORT);
  ExpectAbandonedThrough(CallHostImport(20012, kThreeWords), 20012, Slot(20012));
  ExpectAbandonedThrough(CallHostImport(20012, kThreeWords), 20012, Slot(20012));
  EXPECT_EQ(boxes_.shown().size(), 1u) << "the later call shows no box";
  EXPECT_EQ(LookupsOf(20012), 1) << "the later call looks nothing up";

  // 20000 would take a substitute, had the Abort been an Ignore.
  boxes_.Answer(IDABORT);
  ExpectAbandonedThrough(CallHostImport(20000, {}), 20000, Slot(20000));
  EXPECT_TRUE(BoxesAre(boxes_.shown(),
                       {ConvertedBox(plugin_.LoaderPath(), 20012), ConvertedBox(plugin_.LoaderPath(), 20000)}));
}

// A test that loads the probe from a copy loads the built one again before
// the copy is removed.
struct UnloadBeforeRemoving {
  BindingTest *test;
  // Declare this after the LongPathCopy: locals are destroyed in reverse order, so the copy is
  // unloaded before its file is removed, and Windows does not delete a DLL that is still loaded.
  // It also runs when an ASSERT leaves the test early.
  ~UnloadBeforeRemoving() { test->Reload(BuiltFilePath(kProbeFile)); }
};

// The box's answer as the plug-in receives it, in place of a real box.
int BoxResult;
// Globals, because the replacement is called through a plain function pointer and can't capture
// the test's locals. Each row sets both again.
int BoxesAsked;
// The calling convention and parameters have to match MessageBoxA exactly, as the plug-in calls
// this through its import table and relies on the callee to remove the arguments.
int WINAPI AnsweringMessageBox(HWND, LPCSTR, LPCSTR, UINT) {
  ++BoxesAsked;
  return BoxResult;
}

TEST_F(BindingTest, AnyAnswerButRetryOrIgnoreAndABoxThatCannotBeShownCountAsAbort) {
  const struct {
    const char *name;
    int answer;
  } cases[] = {
      {"no display: Wine's failure value", -1},
      {"Windows' failure value", 0},
      {"Cancel", IDCANCEL},
      {"OK", IDOK},
  };
  for (const auto &row : cases) {
    SCOPED_TRACE(row.name);
    // A fresh load forgets the previous row's Abort, which would otherwise abandon the calls
    // without asking. It has to come before the replacement, which is applied to the module loaded
    // at that moment.
    ASSERT_NO_FATAL_FAILURE(Reload(plugin_.path()));
    ImportReplacement box(plugin_.module(), "user32.dll", "MessageBoxA",
                          reinterpret_cast<const void *>(AnsweringMessageBox));
    ASSERT_TRUE(box.replaced());
    BoxResult = row.answer;
    BoxesAsked = 0;
    // 33199 and 20000 would both take a substitute after an Ignore.
    ExpectAbandonedThrough(CallHostImport(33199, {}), 33199, Slot(33199));
    ExpectAbandonedThrough(CallHostImport(20000, {}), 20000, Slot(20000));
    EXPECT_EQ(BoxesAsked, 2) << "an Abort leaves the next missing function to ask again";
  }
  // The replacement took every request, so the watcher for real boxes saw none.
  EXPECT_TRUE(boxes_.shown().empty());
}

TEST_F(BindingTest, TheBoxShowsEveryMarkUpByteAsASpaceAndTextAndCaptionConverted) {
  boxes_.Answer(IDIGNORE);
  ASSERT_TRUE(CallHostImport(20012, kThreeWords).returned);
  EXPECT_TRUE(BoxesAre(boxes_.shown(), {ConvertedBox(plugin_.LoaderPath(), 20012)}));
  ASSERT_EQ(boxes_.shown().size(), 1u);
  EXPECT_EQ(boxes_.shown()[0].buttons, (std::vector<int>{IDABORT, IDRETRY, IDIGNORE}));

  // The host converted both texts in place, from its own code page (1) to the box's (3).
  const std::string kHandedOver[] = {MissingFunctionText(plugin_.LoaderPath(), 20012), MissingFunctionCaption()};
  std::vector<LogEntry> conversions = EntriesOf(52158);
  // Guards the indexing below; the text is converted first, then the caption.
  ASSERT_EQ(conversions.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i == 0 ? "text" : "caption");
    const TarvokCall &call = conversions[i].call;
    EXPECT_EQ(call.args[0], call.args[1]) << "destination is the source";
    EXPECT_EQ(call.args[2], 1u);
    EXPECT_EQ(call.args[3], 3u);
    // Destination and source are one buffer, so the comparison needs the logged copy of the text
    // as it was before conversion.
    const std::string *source = conversions[i].Text(TARVOK_ROLE_ARG(1));
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(*source, kHandedOver[i]);
  }

  std::vector<LogEntry> shown = EntriesOf(TARVOK_EVENT_MESSAGE_BOX);
  ASSERT_EQ(shown.size(), 1u);
  const TarvokCall &box = shown[0].call;
  EXPECT_EQ(box.args[0], 0u) << "no owner window";
  EXPECT_EQ(box.args[3], static_cast<uint32_t>(MB_TASKMODAL | MB_ICONERROR | MB_ABORTRETRYIGNORE));
}

TEST_F(BindingTest, WithoutTheHostsConverterItsOwnBoxComesUpAndThenTheOriginalBoxUnconverted) {
  // The converter is itself a host import, so its absence takes the same path of lookup and box,
  // nested inside the box for 20012. That is why its answer is queued first.
  ASSERT_EQ(TarvokSetMissing(52158, 1), 0);
  boxes_.Answer(IDABORT);   // the converter's own box
  boxes_.Answer(IDIGNORE);  // the box of the function called
  // The call still returns zero: the abandoned converter call ends while the box is being prepared
  // and does not take the outer call with it.
  ExpectZeroWithStackBalanced(CallHostImport(20012, kThreeWords));
  EXPECT_TRUE(BoxesAre(boxes_.shown(),
                       {UnconvertedBox(plugin_.LoaderPath(), 52158), UnconvertedBox(plugin_.LoaderPath(), 20012)}));
}

TEST_F(BindingTest, ACallThroughASlotWhoseBoxIsStillUpIsAbandonedLikeACallThroughAnEmptiedSlot) {
  GuardedCall whileUp;
  // The callback runs while the box is up, before the Ignore takes effect. The nested call through
  // the same slot therefore has no outcome to use yet, and must neither wait nor ask again.
  boxes_.Answer(IDIGNORE, [&] { whileUp = CallHostImport(20012, {0x44444444, 0x55555555, 0x66666666}); });
  GuardedCall made = CallHostImport(20012, kThreeWords);
  ExpectAbandonedThrough(whileUp, 20012, Slot(20012));
  EXPECT_EQ(whileUp.fault.delayLoad.hmodCur, HostModule());
  EXPECT_EQ(boxes_.shown().size(), 1u);
  EXPECT_EQ(LookupsOf(20012), 1);
  // The nested, abandoned call must leave the outer one undisturbed: it still receives its Ignore
  // and its substitute.
  ExpectZeroWithStackBalanced(made);
}

// The path comes in the Windows code page (1250 here), the rest of the text
// in the host's: only the rest is converted.
TEST_F(BindingTest, APathWithPolishLettersIsShownAsWindowsGaveItAndTheRestConverted) {
  // The bytes in the folder name below stand for the intended letters only in this code page.
  ASSERT_EQ(GetACP(), 1250u) << "run under LC_ALL=pl_PL.UTF-8";
  // "Księgowość TARVOK" in Windows-1250
  LongPathCopy copy(kProbeFile, std::string("Ksi\xEAgowo\x9C\xE6 TARVOK"));
  ASSERT_TRUE(copy.made()) << copy.path();
  UnloadBeforeRemoving unloadFirst{this};
  ASSERT_NO_FATAL_FAILURE(Reload(copy.path()));
  // The expected texts are built from the path, so the loader has to report the same bytes.
  ASSERT_EQ(plugin_.LoaderPath(), copy.path());

  boxes_.Answer(IDIGNORE);
  ExpectZeroWithStackBalanced(CallHostImport(20012, kThreeWords));
  ASSERT_EQ(boxes_.shown().size(), 1u);
  EXPECT_NE(boxes_.shown()[0].text.find(copy.path()), std::string::npos);
  EXPECT_TRUE(BoxesAre(boxes_.shown(), {ConvertedBox(copy.path(), 20012)}));
  // The host still converts the composed message once, in place.
  std::vector<LogEntry> conversions = EntriesOf(52158);
  ASSERT_EQ(conversions.size(), 2u) << "text and caption";
  const std::string *source = conversions[0].Text(TARVOK_ROLE_ARG(1));
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(*source, MissingFunctionText(copy.path(), 20012));
}

// The box's module text holds at most 299 characters of the path.
TEST_F(BindingTest, ALongModulePathIsCutInTheBoxAndTheRestOfTheTextIsIntact) {
  const struct {
    size_t pathLength;
    // At 299 the path fits whole; at 300 one character is lost, at 330 the last 31.
    size_t shownLength;
  } cases[] = {{299, 299}, {300, 299}, {330, 299}};
  for (const auto &row : cases) {
    SCOPED_TRACE(row.pathLength);
    LongPathCopy copy(kProbeFile, row.pathLength);
    ASSERT_TRUE(copy.made()) << copy.path();
    UnloadBeforeRemoving unloadFirst{this};
    ASSERT_NO_FATAL_FAILURE(Reload(copy.path()));
    ASSERT_EQ(plugin_.LoaderPath(), copy.path());

    // The list of boxes keeps growing across reloads, so each row counts from where it starts.
    size_t before = boxes_.shown().size();
    boxes_.Answer(IDIGNORE);
    ExpectZeroWithStackBalanced(CallHostImport(20012, kThreeWords));
    ASSERT_EQ(boxes_.shown().size(), before + 1);
    EXPECT_TRUE(BoxesAre({boxes_.shown().back()}, {ConvertedBox(copy.path().substr(0, row.shownLength), 20012)}));
  }
}

}  // namespace
