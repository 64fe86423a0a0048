#include "lifecycle_fixture.h"

#include <cstdio>
#include <cstring>
#include <sstream>

#include "standin_guard.h"
#include "standin_temp_folder.h"

namespace {

const char *HostFunctionName(int32_t ordinal) {
  switch (ordinal) {
    case kHostInterfaceVersion: return "HostInterfaceVersion";
    case kHostAddDialogHandler: return "HostAddDialogHandler";
    case kHostRemoveDialogHandler: return "HostRemoveDialogHandler";
    case kHostRunDialog: return "HostRunDialog";
    case kHostMessage: return "HostMessage";
    case kHostMessageF: return "HostMessageF";
    case kHostShowError: return "HostShowError";
    case kHostProfileValue: return "HostProfileValue";
    case kHostGetTable: return "HostGetTable";
    default: return "";
  }
}

// Small numbers (table numbers, dialog ids, sizes) in decimal, the rest in hex.
std::string Number(uint32_t value) {
  char text[16];
  snprintf(text, sizeof text, value <= 0xFFFF ? "%u" : "0x%X", value);
  return text;
}

std::string Describe(const LoggedCall &logged) {
  const TarvokCall &c = logged.call;
  std::ostringstream out;
  out << c.ordinal << " " << HostFunctionName(c.ordinal) << "(";
  for (int32_t i = 0; i < c.argCount; ++i) out << (i ? ", " : "") << Number(c.args[i]);
  out << ")";
  for (int32_t i = 0; i < c.extraCount; ++i) out << (i ? ", " : " extra ") << Number(c.extra[i]);
  for (const LoggedText &t : logged.texts) out << " text[" << t.role << "] \"" << Escaped(t.bytes) << "\"";
  return out.str();
}

std::string Describe(const ExpectedCall &expected) {
  std::ostringstream out;
  out << expected.ordinal << " " << HostFunctionName(expected.ordinal) << "(";
  for (size_t i = 0; i < expected.args.size(); ++i) {
    out << (i ? ", " : "");
    if (expected.args[i].mask == 0)
      out << "any";
    else
      out << Number(expected.args[i].value) << (expected.args[i].mask == 0xFFFFu ? " (low 16 bits)" : "");
  }
  out << (expected.args.empty() ? "" : ", ...") << ")";
  for (size_t i = 0; i < expected.extra.size(); ++i) out << (i ? ", " : " extra ") << Number(expected.extra[i]);
  for (const ExpectedText &t : expected.texts) out << " text[" << t.role << "] \"" << Escaped(t.bytes) << "\"";
  return out.str();
}

bool Matches(const LoggedCall &logged, const ExpectedCall &expected) {
  const TarvokCall &c = logged.call;
  if (c.ordinal != expected.ordinal) return false;
  if (expected.args.size() > static_cast<size_t>(c.argCount)) return false;
  for (size_t i = 0; i < expected.args.size(); ++i)
    if ((c.args[i] & expected.args[i].mask) != (expected.args[i].value & expected.args[i].mask)) return false;
  if (expected.extra.size() > static_cast<size_t>(c.extraCount)) return false;
  for (size_t i = 0; i < expected.extra.size(); ++i)
    if (c.extra[i] != expected.extra[i]) return false;
  for (const ExpectedText &t : expected.texts) {
    const std::string *text = logged.Text(t.role);
    if (!text || *text != t.bytes) return false;
  }
  return true;
}

std::vector<LoggedCall> LoggedCalls() {
  std::vector<LoggedCall> calls;
  for (int32_t i = 0, n = TarvokLogCount(); i < n; ++i) {
    LoggedCall logged{};
    if (TarvokLogGet(i, &logged.call) != 0) continue;
    for (int32_t k = 0; k < logged.call.textCount; ++k) {
      TarvokText text{};
      if (TarvokLogText(i, k, &text) == 0)
        logged.texts.push_back({text.role, std::string(text.bytes, static_cast<size_t>(text.length))});
    }
    calls.push_back(std::move(logged));
  }
  return calls;
}

// The profile file in a folder of its own, so that no test meets a file
// that an earlier run left behind.
std::string NewProfilePath() {
  std::string folder = standin::MakeNewFolder(standin::TempRoot(), "merokast-lifecycle-");
  return folder.empty() ? folder : folder + "\\TARVOK.INI";
}

}  // namespace

ExpectedArg Low16(uint32_t value) {
  ExpectedArg arg(value);
  arg.mask = 0xFFFFu;
  return arg;
}

ExpectedArg Any() {
  ExpectedArg arg(0);
  arg.mask = 0;
  return arg;
}

const std::string *LoggedCall::Text(int32_t role) const {
  for (const LoggedText &t : texts)
    if (t.role == role) return &t.bytes;
  return nullptr;
}

std::vector<LoggedCall> HostCalls() {
  std::vector<LoggedCall> calls = LoggedCalls();
  std::vector<LoggedCall> host;
  for (LoggedCall &c : calls)
    if (c.call.ordinal > 0) host.push_back(std::move(c));
  return host;
}

std::vector<LoggedCall> HostCallsOf(int32_t ordinal) {
  std::vector<LoggedCall> calls = HostCalls();
  std::vector<LoggedCall> of;
  for (LoggedCall &c : calls)
    if (c.call.ordinal == ordinal) of.push_back(std::move(c));
  return of;
}

int HostHandlerRuns() {
  int runs = 0;
  for (const LoggedCall &c : LoggedCalls()) runs += c.call.ordinal == TARVOK_EVENT_HOST_HANDLER;
  return runs;
}

::testing::AssertionResult CallsAre(const std::vector<LoggedCall> &logged, const std::vector<ExpectedCall> &expected) {
  bool same = logged.size() == expected.size();
  for (size_t i = 0; same && i < logged.size(); ++i) same = Matches(logged[i], expected[i]);
  if (same) return ::testing::AssertionSuccess();
  auto failure = ::testing::AssertionFailure();
  failure << "\nhost calls made (" << logged.size() << "):\n";
  for (size_t i = 0; i < logged.size(); ++i)
    failure << (i < expected.size() && Matches(logged[i], expected[i]) ? "    " : "  * ") << Describe(logged[i]) << "\n";
  failure << "host calls expected (" << expected.size() << "):\n";
  for (size_t i = 0; i < expected.size(); ++i)
    failure << (i < logged.size() && Matches(logged[i], expected[i]) ? "    " : "  * ") << Describe(expected[i]) << "\n";
  return failure;
}

// Mazovia bytes: ą 0x86, ę 0x91, ł 0x92, ó 0xA2, ś 0x9E, ć 0x8D, ż 0xA7, Ł 0x9C, Ż 0xA1.
std::string Description() {
  return "\x02" "DOKUMENTY SPRZEDA\xA1Y:" "\x01" "\n1. Pobierz WZ-ty na zarezerwowany dokument.";
}

std::string NeedsNewerPlugin() { return "Program wymaga nowszej wtyczki!"; }

// Moduł "%s" i program występują w różnych wersjach!\n\nZostał zakualizowany
// tylko program albo tylko moduł,\na nie oba jednocześnie! Aby naprawić tę
// sytuację\nzainstaluj aktualizację programu wraz z modułem "%s".\n\nMODUŁ NIE
// ZOSTANIE ZAŁADOWANY!!!\n
std::string VersionsFormat() {
  return "Modu\x92 \"%s\" i program wyst\x91puj\x86 w r\xA2\xA7nych wersjach!\n\n"
         "Zosta\x92 zakualizowany tylko program albo tylko modu\x92,\n"
         "a nie oba jednocze\x9Enie! Aby naprawi\x8D t\x91 sytuacj\x91\n"
         "zainstaluj aktualizacj\x91 programu wraz z modu\x92" "em \"%s\".\n\n"
         "MODU\x9C NIE ZOSTANIE ZA\x9C" "ADOWANY!!!\n";
}

std::string NoticeText() { return "Zainstalowano wtyczk\x91 do programu:\n" + Description(); }

std::string MismatchReport(const std::vector<ReportRow> &rows, const std::string &fileName) {
  // Rozmiary rekordów niektórych tabel nie zgadzają się\nmiędzy programem a wtyczką "
  std::string text = "Rozmiary rekord\xA2w niekt\xA2rych tabel nie zgadzaj\x86 si\x91\nmi\x91" "dzy programem a wtyczk\x86 \"";
  text += Description();
  text += "\":\n\n\x01tl18l33\x01TABELA\tWE WTYCZCE\tW PROGRAMIE\n";
  for (const ReportRow &row : rows)
    text += std::string("\x01tp25p40\x01") + row.table + "\t" + std::to_string(row.pluginSize) + "\t" + row.hostSize + "\n";
  // \nModuł wtyczki <02>file<01>\nNIE zostanie załadowany!
  text += "\nModu\x92 wtyczki \x02" + fileName + "\x01\nNIE zostanie za\x92" "adowany!";
  return text;
}

void LifecycleTest::SetUp() {
  profileFile_ = NewProfilePath();
  ASSERT_FALSE(profileFile_.empty()) << "no new folder in " << standin::TempRoot();
  TarvokSetProfileFile(profileFile_.c_str());
  TarvokReset();
  ASSERT_NO_FATAL_FAILURE(Reload());
}

void LifecycleTest::TearDown() {
  EXPECT_TRUE(plugin_.Unload()) << "the plug-in stayed mapped after FreeLibrary";
  // A handler of the unloaded plug-in must not stay in the host's table.
  TarvokReset();
  if (!profileFile_.empty()) standin::RemoveFolderAndFiles(profileFile_.substr(0, profileFile_.find_last_of('\\')));
}

void LifecycleTest::Reload(const std::string &path) {
  ASSERT_TRUE(plugin_.Unload()) << "the plug-in stayed mapped after FreeLibrary";
  ASSERT_TRUE(plugin_.Load(path)) << "LoadLibrary " << path << " failed: " << GetLastError();
  ASSERT_NE(plugin_.Entry30001(), nullptr);
  ASSERT_NE(plugin_.Entry30008(), nullptr);
  ASSERT_NE(plugin_.Entry30009(), nullptr);
  TarvokLogClear();
}

// Entry 30001, guarded: a start with the host value, a stop without.
int32_t LifecycleTest::CallEntry30001(void *hostValue, char *descriptionBuffer, const char *what) {
  int32_t result = kFaulted;
  StandinFault fault{};
  Entry30001Routine entry = plugin_.Entry30001();
  DWORD code = CallGuarded([&] { result = entry(hostValue, descriptionBuffer); }, &fault);
  EXPECT_EQ(code, 0u) << "the " << what << " ended with exception 0x" << std::hex << code << " at " << fault.address;
  return code ? kFaulted : result;
}

int32_t LifecycleTest::Start(char *descriptionBuffer) { return CallEntry30001(kHostValue, descriptionBuffer, "start"); }

int32_t LifecycleTest::Stop(char *descriptionBuffer) { return CallEntry30001(nullptr, descriptionBuffer, "stop"); }

int32_t LifecycleTest::Entry30008(int32_t request) {
  int32_t result = kFaulted;
  StandinFault fault{};
  Entry30008Routine entry = plugin_.Entry30008();
  DWORD code = CallGuarded([&] { result = entry(request); }, &fault);
  EXPECT_EQ(code, 0u) << "Entry30008(" << request << ") ended with exception 0x" << std::hex << code;
  return code ? kFaulted : result;
}

uint8_t *SalesTableObject() {
  TarvokCommandArgs args{};
  TarvokGetCommandArgs(&args);
  return static_cast<uint8_t *>(args.table);
}

void *SalesHandlerField() {
  void *handler = nullptr;
  memcpy(&handler, SalesTableObject() + TARVOK_TABLE_HANDLER, sizeof handler);
  return handler;
}

void SetSalesHandlerField(void *handler) {
  memcpy(SalesTableObject() + TARVOK_TABLE_HANDLER, &handler, sizeof handler);
}

std::string LifecycleTest::StoredSwitch() const {
  char text[64] = {};
  GetPrivateProfileStringA("Merokast", "Pytaj", "", text, sizeof text, profileFile_.c_str());
  return text;
}

void LifecycleTest::StoreSwitch(const char *text) const {
  ASSERT_TRUE(WritePrivateProfileStringA("Merokast", "Pytaj", text, profileFile_.c_str()));
}
