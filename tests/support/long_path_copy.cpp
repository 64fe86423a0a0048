#include "long_path_copy.h"

#include <windows.h>

#include "loaded_plugin.h"
#include "standin_temp_folder.h"

namespace {
constexpr size_t kFolderNameLength = 40;
}

// Tests of several programs run side by side, and a run that died may have
// left its tree behind: the tree's root is a new folder each time.
bool LongPathCopy::MakeRootFolder() {
  root_ = standin::MakeNewFolder(BuiltFilePath(""), "long-path-");
  return !root_.empty();
}

bool LongPathCopy::MakeFolder(const std::string &folder) {
  if (!CreateDirectoryW(LongPathForm(folder).c_str(), nullptr)) return false;
  folders_.push_back(folder);
  return true;
}

LongPathCopy::LongPathCopy(const char *builtFile, size_t length) {
  std::string source = BuiltFilePath(builtFile);
  if (!MakeRootFolder()) return;
  std::string folder = root_;
  std::string fileName = std::string("\\") + builtFile;
  if (folder.size() + fileName.size() > length) return;
  for (;;) {
    size_t room = length - folder.size() - fileName.size();
    if (room == 0) break;
    if (room == 1) return;  // a folder takes a separator and at least one character
    // A full-length name or what is left, but never leaving room for one character.
    size_t name = room - 1 < kFolderNameLength ? room - 1 : kFolderNameLength;
    if (room - 1 - name == 1) --name;
    folder += "\\" + std::string(name, 'd');
    if (!MakeFolder(folder)) return;
  }
  path_ = folder + fileName;
  made_ = path_.size() == length && CopyFileW(LongPathForm(source).c_str(), LongPathForm(path_).c_str(), FALSE);
}

LongPathCopy::LongPathCopy(const char *builtFile, const std::string &folderName) {
  if (!MakeRootFolder() || !MakeFolder(root_ + "\\" + folderName)) return;
  path_ = folders_.back() + "\\" + builtFile;
  made_ = CopyFileW(LongPathForm(BuiltFilePath(builtFile)).c_str(), LongPathForm(path_).c_str(), FALSE);
}

LongPathCopy::~LongPathCopy() {
  if (!path_.empty()) DeleteFileW(LongPathForm(path_).c_str());
  for (auto folder = folders_.rbegin(); folder != folders_.rend(); ++folder)
    RemoveDirectoryW(LongPathForm(*folder).c_str());
  if (!root_.empty()) standin::RemoveFolderAndFiles(root_);
}
