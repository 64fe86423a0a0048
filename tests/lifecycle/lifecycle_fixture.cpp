#include "lifecycle_fixture.h"

#include "standin_guard.h"
#include "standin_temp_folder.h"

namespace {

// The profile file in a folder of its own, so that no test meets a file
// that an earlier run left behind.
std::string NewProfilePath() {
  std::string folder = standin::MakeNewFolder(standin::TempRoot(), "merokast-lifecycle-");
  // An empty path passes the failure on to SetUp, which asserts on it.
  return folder.empty() ? folder : folder + "\\TARVOK.INI";
}

}  // namespace

std::string NoticeText() { return Filled(kInstallNoticeFormat, {kPluginDescription}); }

// A row of 980 and "981" becomes the table's name, a tab, 980, a tab, 981 and a newline; rows keep
// the order given.
std::string MismatchReport(const std::vector<ReportRow> &rows, const std::string &fileName) {
  std::string text = std::string(kReportHeaderStart) + kPluginDescription + kReportHeaderEnd;
  for (const ReportRow &row : rows)
    text += std::string(kReportRowStart) + row.table + "\t" + std::to_string(row.pluginSize) + "\t" + row.hostSize + "\n";
  return text + kReportTrailerStart + fileName + kReportTrailerEnd;
}

void LifecycleTest::SetUp() {
  profileFile_ = NewProfilePath();
  ASSERT_FALSE(profileFile_.empty()) << "no new folder in " << standin::TempRoot();
  TarvokSetProfileFile(profileFile_.c_str());
  TarvokReset();
  ASSERT_NO_FATAL_FAILURE(Reload());
}

void LifecycleTest::TearDown() {
  // Only an expectation, so that the reset and the removal of the folder still run when unloading
  // fails.
  EXPECT_TRUE(plugin_.Unload()) << "the plug-in stayed mapped after FreeLibrary";
  // A handler of the unloaded plug-in must not stay in the host's table.
  TarvokReset();
  // The path is empty when SetUp got no folder, since TearDown runs even then.
  if (!profileFile_.empty()) standin::RemoveFolderAndFiles(profileFile_.substr(0, profileFile_.find_last_of('\\')));
}

// A failed assertion leaves only this function, so callers wrap it in ASSERT_NO_FATAL_FAILURE.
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
  // The empty default makes a missing entry read the same as an empty one.
  GetPrivateProfileStringA(kProfileSection, kProfileKey, "", text, sizeof text, profileFile_.c_str());
  return text;
}

void LifecycleTest::StoreSwitch(const char *text) const {
  ASSERT_TRUE(WritePrivateProfileStringA(kProfileSection, kProfileKey, text, profileFile_.c_str()));
}
