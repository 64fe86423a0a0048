#include "host_session.h"

#include <cstdio>
#include <ctime>

#include "host_setup.h"
#include "host_text.h"
#include "tarvok_control.h"

namespace tarvokhost {
namespace {

// Far past any text the lock file holds, so that a reader of the text is
// never stopped by the lock.
constexpr DWORD kLockedByte = 1u << 30;

DataChoice ChoiceOf(const Options &o, DataChoice fallback, std::string *path) {
  if (!o.data.empty()) return *path = o.data, DataChoice::kGiven;
  if (!o.newData.empty()) return *path = o.newData, DataChoice::kNew;
  return fallback;
}

// "process 1234 (tarvokhost --data /home/ala/dane), since 18.12.2026 20:41:07":
// its paths as the user typed them.
std::string HolderText() {
  time_t now = time(nullptr);
  char since[32] = "?";
  if (const tm *local = localtime(&now)) strftime(since, sizeof since, "%d.%m.%Y %H:%M:%S", local);
  // The program's own path, quoted or not, is left out: the options say more.
  std::string command = GetCommandLineA();
  size_t end = command.empty() ? std::string::npos : command.find(command[0] == '"' ? '"' : ' ', 1);
  std::string shown = "tarvokhost";
  for (size_t at = end == std::string::npos ? command.size() : end + 1; at < command.size();) {
    size_t stop = command.find(' ', at);
    std::string word = command.substr(at, stop == std::string::npos ? stop : stop - at);
    size_t value = word.rfind("--", 0) == 0 && word.find('=') != std::string::npos ? word.find('=') + 1 : 0;
    if (!word.empty()) shown += " " + word.substr(0, value) + ShownPath(word.substr(value));
    at = stop == std::string::npos ? command.size() : stop + 1;
  }
  return "process " + std::to_string(GetCurrentProcessId()) + " (" + shown + "), since " + since;
}

std::string ReadHolder(HANDLE file) {
  char text[1024] = {};
  DWORD n = 0;
  SetFilePointer(file, 0, nullptr, FILE_BEGIN);
  if (!ReadFile(file, text, sizeof text - 1, &n, nullptr) || n == 0) return "another host program";
  return std::string(text, n);
}

bool LockByte(HANDLE file) {
  OVERLAPPED at{};
  at.Offset = kLockedByte;
  return LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at);
}

HostSession *openSession = nullptr;  // the one a Ctrl-C ends
bool (*gentleEnd)(void *) = nullptr;
void *gentleContext = nullptr;

// Runs on a thread of its own while the program's thread goes on.
BOOL WINAPI OnInterrupt(DWORD event) {
  if (event == CTRL_C_EVENT && gentleEnd && gentleEnd(gentleContext)) return TRUE;
  if (openSession) openSession->Close();
  fputs("tarvokhost: interrupted\n", stderr);
  fflush(stdout);
  ExitProcess(130);
}

}  // namespace

void SetInterruptHandler(bool (*gentle)(void *context), void *context) {
  gentleEnd = gentle;
  gentleContext = context;
}

std::wstring Result(const Outcome &o) {
  if (o.exception) return L"ended by " + FromUtf8(DescribeException(o));
  return L"returned " + std::to_wstring(o.result);
}

// The lock is a byte range of a file in the folder, which Wine also holds
// as a Unix lock, so that it counts across Wine prefixes too; the file says
// who holds it and goes when the holder closes it, however it ends.
bool HostSession::Lock(std::string *error) {
  std::string path = given_.path + "\\" + kLockFile;
  lock_ = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (lock_ == INVALID_HANDLE_VALUE) {
    *error = "cannot make the lock file " + ShownPath(path) + " (error " + std::to_string(GetLastError()) +
             "); is the data folder writable?";
    return false;
  }
  if (!LockByte(lock_)) {
    *error = "the data folder " + ShownPath(given_.path) + " is in use by " + ReadHolder(lock_) +
             ": close that host program first, or work on another folder (--data DIR or --new-data DIR)";
    CloseHandle(lock_);
    lock_ = INVALID_HANDLE_VALUE;
    return false;
  }
  std::string holder = HolderText();
  DWORD written = 0;
  SetFilePointer(lock_, 0, nullptr, FILE_BEGIN);
  SetEndOfFile(lock_);
  WriteFile(lock_, holder.data(), static_cast<DWORD>(holder.size()), &written, nullptr);
  FlushFileBuffers(lock_);
  return true;
}

int HostSession::Open(const Options &options, const HostSettings &host, DataChoice fallback, bool onCopy,
                      std::string *error) {
  opened_ = true;
  openSession = this;
  SetConsoleCtrlHandler(OnInterrupt, TRUE);
  std::string path;
  DataChoice choice = ChoiceOf(options, fallback, &path);
  if (!PrepareDataFolder(choice, path, &given_, error)) return 1;
  work_ = given_;
  if (!given_.temporary && !Lock(error)) return 1;
  if (onCopy && !given_.temporary && !CopyDataFolder(given_, &work_, error)) return 1;
  if (!ApplyHostSettings(host, options.guardPages, error)) return 2;
  if (TarvokOpenDataFolder(work_.path.c_str()) != 0) {
    *error = "cannot open the sales file of " + ShownPath(given_.path) + " for reading and writing";
    return 1;
  }
  if (!plugin_.Load(options.plugin.empty() ? BesideProgram("Merokast.dll") : options.plugin, error)) return 1;
  return 0;
}

bool HostSession::Commit(std::string *error) {
  if (work_.path == given_.path) return true;
  TarvokCloseDataFolder();  // the sales file is whole on disk before it is copied
  return PutBackDataFolder(work_, given_.path, error);
}

void HostSession::Close() {
  if (!opened_) return;
  opened_ = false;
  openSession = nullptr;
  SetConsoleCtrlHandler(OnInterrupt, FALSE);
  TarvokCloseDataFolder();
  if (work_.path != given_.path) ReleaseDataFolder(work_);
  if (lock_ != INVALID_HANDLE_VALUE) CloseHandle(lock_);
  lock_ = INVALID_HANDLE_VALUE;
  ReleaseDataFolder(given_);
}

}  // namespace tarvokhost
