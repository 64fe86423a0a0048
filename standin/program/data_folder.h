// The data folder the host works on: an existing one, checked before
// anything opens it; the built-in sample, written whole into a new folder or
// not at all; or a fresh copy of the sample that is removed afterwards.
#pragma once

#include <string>

namespace tarvokhost {

struct DataFolder {
  std::string path;         // Windows path, no trailing backslash
  std::string description;  // for people: which data this is
  bool temporary = false;   // removed by ReleaseDataFolder
  bool besideSample = false;  // the sample folder beside the program
};

enum class DataChoice {
  kGiven,      // path: an existing folder
  kNew,        // path: the sample is written there; the folder must not exist
  kBeside,     // the sample folder beside the program, written on first use
  kFreshCopy,  // a fresh copy of the sample in a temporary folder
};

// False with *error set (a whole sentence) when the folder cannot be used;
// then nothing was written anywhere.
bool PrepareDataFolder(DataChoice choice, const std::string &path, DataFolder *folder, std::string *error);
// The sample folder beside the program, written anew from the built-in
// sample; the old one goes only once the new one is in place.
bool RenewSampleFolder(std::string *error);
// Removes a temporary folder; leaves any other alone.
void ReleaseDataFolder(const DataFolder &folder);

// The problem with a data folder, or an empty text when it holds a sales
// file and every record file is a whole number of records.
std::string DataFolderProblem(const std::string &path);

std::string BesideProgram(const char *name);

// A path of the process's code page as its user knows it, in UTF-8: under
// Wine a path on the Z: drive (the Unix root) in its Unix form.
std::string ShownPath(const std::string &path);

// The file in a data folder that says which host program works on it.
inline constexpr char kLockFile[] = "TARVOKHOST.LCK";

// A temporary copy of a data folder's files (not its lock), to work on.
bool CopyDataFolder(const DataFolder &from, DataFolder *copy, std::string *error);
// Every file of the copy that differs from the folder's own replaces it,
// each by a rename, so that no file is left half-written.
bool PutBackDataFolder(const DataFolder &copy, const std::string &folder, std::string *error);

}  // namespace tarvokhost
