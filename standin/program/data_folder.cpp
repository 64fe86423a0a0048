/*
 * Chooses, checks and replaces data folders, with the rule that a finished folder or file appears
 * under its real name only by a rename. PrepareDataFolder leads each choice either to a check of
 * what exists or to writing the sample first. CopyDataFolder and PutBackDataFolder form a pair:
 * work goes on in a temporary copy, and the files that differ are then brought back. Temporary
 * folders carry a flag, which ReleaseDataFolder goes by when it removes them.
 */
#include "data_folder.h"

#include <windows.h>

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "../tarvok/host_texts.h"
#include "host_text.h"
#include "standin_temp_folder.h"
#include "tarvok_control.h"

namespace tarvokhost {
namespace {

// The slash after a drive colon stays, because "C:" alone means the current folder of that drive:
// "C:\data\" becomes "C:\data", while "C:\" is kept.
std::string WithoutTrailingSlash(std::string path) {
  while (path.size() > 1 && (path.back() == '\\' || path.back() == '/') && path[path.size() - 2] != ':')
    path.pop_back();
  return path;
}

std::string Join(const std::string &folder, const std::string &name) { return folder + "\\" + name; }

bool Exists(const std::string &path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool IsFolder(const std::string &path) {
  DWORD a = GetFileAttributesA(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

// -1 when the file is not there.
long long FileSize(const std::string &path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return -1;
  return (static_cast<long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// A missing file is a problem only when required, and an empty one passes as zero records. With a
// stride of 980, 1960 bytes pass as two records and 1000 bytes fail, 20 being left over.
std::string WholeRecordsProblem(const std::string &folder, const std::string &name, long long stride,
                                bool required) {
  long long size = FileSize(Join(folder, name));
  if (size < 0) return required ? "it holds no sales file " + name : std::string();
  if (size % stride == 0) return std::string();
  return name + " has " + std::to_string(size) + " bytes, not a whole number of " + std::to_string(stride) +
         "-byte records";
}

// Every line file of the folder, by the host's naming.
std::string LineFilesProblem(const std::string &folder) {
  WIN32_FIND_DATAA found;
  HANDLE find = FindFirstFileA(Join(folder, "L*.DAT").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return std::string();
  std::string problem;
  do {
    // In a do-while loop, continue still evaluates the condition, so the search moves on to the
    // next file.
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    problem = WholeRecordsProblem(folder, found.cFileName, TARVOK_LINE_RECORD, false);
  } while (problem.empty() && FindNextFileA(find, &found));
  FindClose(find);
  return problem;
}

// A name beside path that no other run uses.
std::string UnusedName(const std::string &path) {
  for (unsigned attempt = 0;; ++attempt) {
    char suffix[64];
    // Process id and tick count keep concurrent runs apart; the attempt number settles a name that
    // is already taken. The name is only checked here, not reserved.
    snprintf(suffix, sizeof suffix, ".new-%lu-%lu-%u", GetCurrentProcessId(), GetTickCount(), attempt);
    std::string name = path + suffix;
    if (!Exists(name)) return name;
  }
}

// The sample, whole or not at all: written into a folder of its own and
// then renamed into place, so that a failure or a killed run never leaves
// half a data folder under the name.
bool WriteSampleFolder(const std::string &path, std::string *error) {
  // The partial folder lies beside the final one, hence on the same volume, where a folder can be
  // moved by a plain rename.
  std::string partial = UnusedName(path);
  if (TarvokCreateSampleData(partial.c_str()) != 0) {
    standin::RemoveFolderAndFiles(partial);
    *error = "cannot write the sample data folder " + ShownPath(path) + " (error " + std::to_string(GetLastError()) + ")";
    return false;
  }
  if (MoveFileA(partial.c_str(), path.c_str())) return true;
  // Saved before the cleanup, whose own calls may overwrite the last error.
  DWORD code = GetLastError();
  standin::RemoveFolderAndFiles(partial);
  *error = "cannot put the sample data folder in place as " + ShownPath(path) + " (error " + std::to_string(code) + ")";
  return false;
}

// Fills *folder only after the check has passed; on failure the caller's value is untouched.
bool UseExisting(const std::string &path, const char *description, DataFolder *folder, std::string *error) {
  std::string problem = DataFolderProblem(path);
  if (!problem.empty()) {
    *error = "the data folder " + ShownPath(path) + " cannot be used: " + problem + "; nothing was changed";
    return false;
  }
  *folder = {path, description, false};
  return true;
}

// An empty folder of its own under the temporary files' folder.
bool TemporaryFolder(std::string *path, std::string *error) {
  *path = standin::MakeNewFolder(standin::TempRoot(), "tarvokhost-sample-");
  if (!path->empty()) return true;
  *error = "cannot make a temporary folder in " + ShownPath(standin::TempRoot());
  return false;
}

bool FreshCopy(DataFolder *folder, std::string *error) {
  std::string path;
  if (!TemporaryFolder(&path, error)) return false;
  if (TarvokCreateSampleData(path.c_str()) != 0) {
    standin::RemoveFolderAndFiles(path);
    *error = "cannot write a copy of the sample data into " + ShownPath(path);
    return false;
  }
  *folder = {path, "a fresh copy of the built-in sample", true};
  return true;
}

// The files of a folder, by name; the lock is no data.
std::vector<std::string> DataFiles(const std::string &folder) {
  // Leaving out the lock means that a copy doesn't look occupied and that putting files back never
  // replaces the folder's own lock. Subfolders are left out too.
  std::vector<std::string> names;
  WIN32_FIND_DATAA found;
  HANDLE find = FindFirstFileA(Join(folder, "*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && _stricmp(found.cFileName, kLockFile) != 0)
      names.push_back(found.cFileName);
  } while (FindNextFileA(find, &found));
  FindClose(find);
  return names;
}

bool SameContents(const std::string &a, const std::string &b) {
  std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
  // A file that cannot be opened counts as different, so one that is new in the copy gets written
  // to the target.
  if (!x || !y) return false;
  return std::equal(std::istreambuf_iterator<char>(x), std::istreambuf_iterator<char>(),
                    std::istreambuf_iterator<char>(y), std::istreambuf_iterator<char>());
}

}  // namespace

std::string BesideProgram(const char *name) {
  char path[MAX_PATH] = {};
  DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
  // A result equal to the buffer size means the path was cut off. Then, as on failure, the bare
  // name is returned, which is relative to the current folder.
  char *slash = n && n < sizeof path ? strrchr(path, '\\') : nullptr;
  return slash ? std::string(path, static_cast<size_t>(slash - path + 1)) + name : name;
}

std::string ShownPath(const std::string &path) {
  // Wine's ntdll exports this function and Windows' does not. The answer cannot change while the
  // process runs, so it is looked up once.
  static const bool underWine = GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr;
  std::wstring text = FromCodePage(path, CP_ACP);
  if (underWine && text.size() >= 3 && (text[0] == L'Z' || text[0] == L'z') && text[1] == L':' && text[2] == L'\\') {
    // Dropping the drive and colon leaves the root slash: "Z:\home\data" becomes "/home/data".
    text.erase(0, 2);
    std::replace(text.begin(), text.end(), L'\\', L'/');
  }
  return ToUtf8(text);
}

std::string DataFolderProblem(const std::string &path) {
  if (!Exists(path)) return "there is no such folder";
  if (!IsFolder(path)) return "it is a file, not a folder";
  // The first problem found is the one reported; only the sales file has to exist.
  std::string problem = WholeRecordsProblem(path, tarvok::kSalesFile, TARVOK_SALES_RECORD, true);
  if (problem.empty()) problem = WholeRecordsProblem(path, tarvok::kWzFile, TARVOK_SALES_RECORD, false);
  if (problem.empty()) problem = WholeRecordsProblem(path, tarvok::kRemarksFile, TARVOK_REMARK_RECORD, false);
  if (problem.empty()) problem = LineFilesProblem(path);
  return problem;
}

bool PrepareDataFolder(DataChoice choice, const std::string &given, DataFolder *folder, std::string *error) {
  std::string path = WithoutTrailingSlash(given);
  switch (choice) {
    case DataChoice::kGiven:
      if (!Exists(path)) {
        *error = "there is no data folder " + ShownPath(path) + " (--new-data " + ShownPath(path) +
                 " writes the built-in sample there)";
        return false;
      }
      return UseExisting(path, "the data folder given", folder, error);
    case DataChoice::kNew:
      if (Exists(path)) {
        *error = ShownPath(path) + " already exists; --new-data writes the sample only into a new folder (use --data for an existing one)";
        return false;
      }
      // The newly written sample goes through the same check as an existing folder.
      return WriteSampleFolder(path, error) && UseExisting(path, "the built-in sample, written anew", folder, error);
    case DataChoice::kBeside:
      path = BesideProgram("sample");
      // The second look covers another run that put the folder in place first: the rename here
      // then fails, but the folder is there to use.
      if (!Exists(path) && !WriteSampleFolder(path, error) && !Exists(path)) return false;
      // The assignment is also the return value, true. It must come after UseExisting, which
      // overwrites the whole structure and so clears the flag.
      if (UseExisting(path, "the sample folder beside the program", folder, error)) return folder->besideSample = true;
      *error += " (remove the folder to have the sample written anew)";
      return false;
    case DataChoice::kFreshCopy:
      return FreshCopy(folder, error);
  }
  return false;
}

bool RenewSampleFolder(std::string *error) {
  std::string path = BesideProgram("sample"), old = UnusedName(path);
  // The old folder has to give up its name first, since MoveFileA does not replace an existing
  // folder.
  if (Exists(path) && !MoveFileA(path.c_str(), old.c_str())) {
    *error = "cannot move the sample folder " + ShownPath(path) + " aside (error " + std::to_string(GetLastError()) + ")";
    return false;
  }
  if (!WriteSampleFolder(path, error)) {
    // Gives the old folder its name back, so a failed renewal leaves the earlier sample in use.
    MoveFileA(old.c_str(), path.c_str());
    return false;
  }
  standin::RemoveFolderAndFiles(old);
  return true;
}

void ReleaseDataFolder(const DataFolder &folder) {
  if (!folder.temporary) return;
  // Closed before the removal, because Windows does not normally delete files that are still open.
  TarvokCloseDataFolder();
  standin::RemoveFolderAndFiles(folder.path);
}

}  // namespace tarvokhost

namespace tarvokhost {

bool CopyDataFolder(const DataFolder &from, DataFolder *copy, std::string *error) {
  std::string path;
  if (!TemporaryFolder(&path, error)) return false;
  for (const std::string &name : DataFiles(from.path)) {
    // TRUE makes the copy fail rather than overwrite. A single failure discards the whole copy, so
    // work never starts on part of the data.
    if (CopyFileA(Join(from.path, name).c_str(), Join(path, name).c_str(), TRUE)) continue;
    DWORD code = GetLastError();
    standin::RemoveFolderAndFiles(path);
    *error = "cannot copy " + ShownPath(Join(from.path, name)) + " to work on (error " + std::to_string(code) + ")";
    return false;
  }
  *copy = {path, from.description, true};
  return true;
}

// Goes file by file, not as one transaction: after a failure, files already replaced stay
// replaced. Files found only in the target folder are left alone.
bool PutBackDataFolder(const DataFolder &copy, const std::string &folder, std::string *error) {
  for (const std::string &name : DataFiles(copy.path)) {
    std::string source = Join(copy.path, name), target = Join(folder, name);
    if (SameContents(source, target)) continue;
    // The bytes are first copied to a name beside the target, so the target keeps its old contents
    // until the rename swaps in the complete file.
    std::string partial = UnusedName(target);
    if (CopyFileA(source.c_str(), partial.c_str(), TRUE) &&
        MoveFileExA(partial.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      continue;
    DWORD code = GetLastError();
    DeleteFileA(partial.c_str());
    *error = "cannot write " + ShownPath(target) + " (error " + std::to_string(code) + ")";
    return false;
  }
  return true;
}

}  // namespace tarvokhost
