// A copy of a built file at a full path of an exact length, or in a folder of
// a chosen name, in a folder tree made for it beside the test program and
// removed again afterwards: how a test shows what the plug-in does with a
// module path longer than its buffers, or with letters outside ASCII.
#pragma once

#include <string>
#include <vector>

class LongPathCopy {
 public:
  // The copy's full path is `length` characters long; the source is a file
  // built beside the test program.
  LongPathCopy(const char *builtFile, size_t length);
  // The copy stands in a folder of this name (bytes of the ANSI code page).
  LongPathCopy(const char *builtFile, const std::string &folderName);
  ~LongPathCopy();
  LongPathCopy(const LongPathCopy &) = delete;
  LongPathCopy &operator=(const LongPathCopy &) = delete;

  // False when the tree or the copy could not be made.
  bool made() const { return made_; }
  const std::string &path() const { return path_; }

 private:
  std::string path_;
  std::string root_;                  // the tree's new root folder
  std::vector<std::string> folders_;  // made below it, outermost first
  bool made_ = false;

  // Makes the tree's new root folder; false when it could not.
  bool MakeRootFolder();
  bool MakeFolder(const std::string &folder);
};
