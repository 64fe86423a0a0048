// Folders that tests, the benchmark and the host program make for a while
// and remove again.  Each is made under a name that no folder had before:
// Wine gives process ids out again, so a name built from one can meet the
// folder that a run which died has left behind.
#pragma once

#include <string>

namespace standin {

// The folder for temporary files, as GetTempPath gives it.
std::string TempRoot();

// Makes a new folder in `root` named `prefix` and a random part, and returns
// its full path; another random part is tried while the name is taken.  Empty
// when no folder could be made.
std::string MakeNewFolder(const std::string &root, const std::string &prefix);

// Removes a folder with the files in it (not with folders in it).
void RemoveFolderAndFiles(const std::string &folder);

// A new folder for one scope, removed with its files when the scope ends.
class TempFolder {
 public:
  explicit TempFolder(const std::string &prefix, const std::string &root = TempRoot())
      : path_(MakeNewFolder(root, prefix)) {}
  ~TempFolder() {
    if (!path_.empty()) RemoveFolderAndFiles(path_);
  }
  TempFolder(const TempFolder &) = delete;
  TempFolder &operator=(const TempFolder &) = delete;

  bool made() const { return !path_.empty(); }
  const std::string &path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace standin
