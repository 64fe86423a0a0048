/*
 * Drives a plug-in as a host would and turns the outcome into values that tests can compare. SetUp
 * loads it through Reload, calls pass through CallRoutine into a GuardedCall, and HostLookups and
 * HostCallsOf read the log afterwards. The free functions build the message box expected for a
 * missing host function, and BoxesAre compares such boxes with those shown.
 */
#include "binding_fixture.h"

#include "escaped.h"
#include "plugin_texts.h"

#include <cstdio>
#include <sstream>

namespace {

// The Polish letters, Mazovia byte and Windows-1250 byte of the same letter.
constexpr unsigned char kPolishLetters[][2] = {
    {0x86, 0xB9},  // ą
    {0x8D, 0xE6},  // ć
    {0x91, 0xEA},  // ę
    {0x92, 0xB3},  // ł
    {0xA4, 0xF1},  // ń
    {0xA2, 0xF3},  // ó
    {0x9E, 0x9C},  // ś
    {0xA6, 0x9F},  // ź
    {0xA7, 0xBF},  // ż
    {0x8F, 0xA5},  // Ą
    {0x95, 0xC6},  // Ć
    {0x90, 0xCA},  // Ę
    {0x9C, 0xA3},  // Ł
    {0xA5, 0xD1},  // Ń
    {0xA3, 0xD3},  // Ó
    {0x98, 0x8C},  // Ś
    {0xA0, 0x8F},  // Ź
    {0xA1, 0xAF},  // Ż
};

// Where a mark-up byte of the host stood (0x02 before a name, 0x01 after it).
constexpr char kShownForMarkUp = ' ';

}  // namespace

namespace standin {
// Sits in namespace standin so that GoogleTest finds it by argument-dependent lookup when BoxesAre
// prints a shown box.
void PrintTo(const ShownBox &box, std::ostream *out) {
  *out << "{caption \"" << Escaped(box.caption) << "\", text \"" << Escaped(box.text) << "\", answer "
       << box.answer << (box.planned ? "" : " (unplanned)") << "}";
}
}  // namespace standin

std::ostream &operator<<(std::ostream &out, const GuardedCall &call) {
  out << "{code 0x" << std::hex << call.code << std::dec << (call.returned ? ", returned" : ", did not return")
      << ", eax 0x" << std::hex << call.raw.eax << std::dec << ", bytes left " << call.raw.bytesLeft;
  if (call.fault.hasDelayLoadInfo)
    out << ", import " << call.fault.dllName << " #" << call.fault.delayLoad.dlp.dwOrdinal;
  return out << "}";
}

void BindingTest::SetUp() {
  ASSERT_TRUE(boxes_.installed());
  Reload(BuiltFilePath(PluginFile()));
}

void BindingTest::TearDown() {
  TarvokUnwatchImports();
  EXPECT_TRUE(plugin_.Unload()) << "the plug-in stayed mapped after FreeLibrary";
}

// The old plug-in is gone before the host is reset, so whatever the new one does while loading
// comes after the reset. Watching needs the loaded module and therefore comes last. A failed
// assertion here only leaves this function, so a test that reloads midway has to check for fatal
// failures itself.
void BindingTest::Reload(const std::string &path) {
  TarvokUnwatchImports();
  ASSERT_TRUE(plugin_.Unload()) << "the plug-in stayed mapped after FreeLibrary";
  TarvokReset();
  ASSERT_TRUE(plugin_.Load(path)) << path << ": error " << GetLastError();
  ASSERT_EQ(TarvokWatchImports(plugin_.module()), 2) << "GetProcAddress and MessageBoxA watched";
}

GuardedCall BindingTest::CallRoutine(const void *routine, const std::vector<uint32_t> &words, uint32_t ecx) {
  GuardedCall call;
  call.code = CallGuarded(
      [&] {
        call.raw = CallRaw(routine, words, ecx);
        // Skipped when an exception ends the call: returned then stays false and raw keeps its
        // initial values.
        call.returned = true;
      },
      &call.fault);
  return call;
}

GuardedCall BindingTest::CallHostImport(unsigned ordinal, const std::vector<uint32_t> &words, uint32_t ecx,
                                        int occurrence) {
  const void *stub = plugin_.ProbeStub()(ordinal, occurrence);
  EXPECT_NE(stub, nullptr) << ordinal << " is not declared " << occurrence + 1 << " times";
  // The result has code 0 but returned false, so code alone does not prove that a call took place.
  if (!stub) return {};
  return CallRoutine(stub, words, ecx);
}

std::vector<unsigned> BindingTest::HostLookups() const {
  std::vector<unsigned> ordinals;
  HMODULE host = HostModule();
  // The first argument is the module asked, which drops lookups in other libraries. The second is
  // taken as the ordinal unchanged; a lookup by name would appear as its pointer value.
  for (const LogEntry &entry : EntriesOf(TARVOK_EVENT_GET_PROC_ADDRESS))
    if (entry.call.args[0] == reinterpret_cast<uintptr_t>(host)) ordinals.push_back(entry.call.args[1]);
  return ordinals;
}

int BindingTest::LookupsOf(unsigned ordinal) const {
  int count = 0;
  // Each match adds one: lookups of 5, 7 and 5 give 2 for ordinal 5.
  for (unsigned looked : HostLookups()) count += looked == ordinal;
  return count;
}

std::vector<TarvokCall> BindingTest::HostCallsOf(unsigned ordinal) const {
  std::vector<TarvokCall> calls;
  // Host calls are logged under their ordinal, in the same number space as events such as
  // TARVOK_EVENT_GET_PROC_ADDRESS.
  for (const LogEntry &entry : EntriesOf(static_cast<int32_t>(ordinal))) calls.push_back(entry.call);
  return calls;
}

std::string MissingFunctionCaption() { return kMissingFunctionCaption; }

// Every name stands between mark-up bytes, and the description carries two
// of its own: the box shows each as a space.
std::string MissingFunctionText(const std::string &modulePath, unsigned ordinal) {
  std::string text = Filled(kMissingFunctionFormat, {modulePath, std::to_string(ordinal), kPluginDescription});
  // Done after filling, so mark-up bytes brought in by the arguments are replaced too. The length
  // stays the same.
  for (char &c : text)
    if (c == kMarkupGroup || c == kMarkupName) c = kShownForMarkUp;
  return text;
}

// The texts here hold no byte above 0x7F but the Polish letters.
std::string ToWindows1250(const std::string &mazovia) {
  std::string converted = mazovia;
  for (char &c : converted)
    for (const auto &letter : kPolishLetters)
      if (static_cast<unsigned char>(c) == letter[0]) {
        c = static_cast<char>(letter[1]);
        // Needed because a converted byte can itself be a Mazovia letter: without it 0x9E would
        // become 0x9C, then 0xA3, and end as 0xD3.
        break;
      }
  return converted;
}

// The module path is in the Windows code page already: it is shown as given.
ExpectedBox ConvertedBox(const std::string &modulePath, unsigned ordinal) {
  // A run of plain 'p' as long as the path passes the conversion unchanged and marks where the
  // path belongs.
  const std::string placeholder(modulePath.size(), 'p');
  std::string text = ToWindows1250(MissingFunctionText(placeholder, ordinal));
  // The first run of that length is replaced, so the path must be longer than any run of 'p' in
  // the wording before it.
  text.replace(text.find(placeholder), placeholder.size(), modulePath);
  return {ToWindows1250(MissingFunctionCaption()), text};
}

ExpectedBox UnconvertedBox(const std::string &modulePath, unsigned ordinal) {
  return {MissingFunctionCaption(), MissingFunctionText(modulePath, ordinal)};
}

::testing::AssertionResult BoxesAre(const std::vector<standin::ShownBox> &shown,
                                    const std::vector<ExpectedBox> &expected) {
  // Sizes are compared first, which keeps the index valid in both lists. Order counts, but the
  // answer and the planned flag are only printed, not compared.
  bool same = shown.size() == expected.size();
  for (size_t i = 0; same && i < shown.size(); ++i)
    same = shown[i].caption == expected[i].caption && shown[i].text == expected[i].text;
  if (same) return ::testing::AssertionSuccess();
  std::ostringstream lists;
  lists << "boxes shown (" << shown.size() << "):\n";
  for (const auto &box : shown) lists << "  " << ::testing::PrintToString(box) << "\n";
  lists << "boxes expected (" << expected.size() << "):\n";
  for (const auto &box : expected)
    lists << "  {caption \"" << Escaped(box.caption) << "\", text \"" << Escaped(box.text) << "\"}\n";
  return ::testing::AssertionFailure() << lists.str();
}
