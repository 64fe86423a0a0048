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
// Removes a temporary folder; leaves any other alone.
void ReleaseDataFolder(const DataFolder &folder);

// The problem with a data folder, or an empty text when it holds a sales
// file and every record file is a whole number of records.
std::string DataFolderProblem(const std::string &path);

std::string BesideProgram(const char *name);

}  // namespace tarvokhost
