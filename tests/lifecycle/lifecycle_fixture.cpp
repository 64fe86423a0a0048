#include "lifecycle_fixture.h"

#include <cstdio>
#include <cstring>
#include <sstream>

#include "standin_guard.h"
#include "standin_temp_folder.h"

namespace {

// The profile file in a folder of its own, so that no test meets a file
// that an earlier run left behind.
std::string NewProfilePath() {
  std::string folder = standin::MakeNewFolder(standin::TempRoot(), "merokast-lifecycle-");
  return folder.empty() ? folder : folder + "\\TARVOK.INI";
}

}  // namespace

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

std::string LifecycleTest::StoredSwitch() const {
  char text[64] = {};
  GetPrivateProfileStringA("Merokast", "Pytaj", "", text, sizeof text, profileFile_.c_str());
  return text;
}

void LifecycleTest::StoreSwitch(const char *text) const {
  ASSERT_TRUE(WritePrivateProfileStringA("Merokast", "Pytaj", text, profileFile_.c_str()));
}
