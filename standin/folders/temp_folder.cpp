#define _CRT_RAND_S  // rand_s: RtlGenRandom through the C runtime
#include "standin_temp_folder.h"

#include <stdio.h>
#include <stdlib.h>
#include <windows.h>

namespace standin {

std::string TempRoot() {
  char temp[MAX_PATH + 1];
  DWORD length = GetTempPathA(sizeof temp, temp);
  return std::string(temp, length < sizeof temp ? length : 0);
}

std::string MakeNewFolder(const std::string &root, const std::string &prefix) {
  if (root.empty()) return {};
  const char last = root.back();
  const std::string base = root + (last == '\\' || last == '/' ? "" : "\\") + prefix;
  for (int attempt = 0; attempt < 100; ++attempt) {
    unsigned random = 0;
    if (rand_s(&random) != 0) return {};
    char part[9];
    snprintf(part, sizeof part, "%08x", random);
    std::string folder = base + part;
    // Create-exclusive: an existing folder, however it came there, is never taken.
    if (CreateDirectoryA(folder.c_str(), nullptr)) return folder;
    if (GetLastError() != ERROR_ALREADY_EXISTS) return {};
  }
  return {};
}

void RemoveFolderAndFiles(const std::string &folder) {
  // An empty path would make the search below run in the drive's root.
  if (folder.empty()) return;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) DeleteFileA((folder + "\\" + found.cFileName).c_str());
    } while (FindNextFileA(search, &found));
    FindClose(search);
  }
  RemoveDirectoryA(folder.c_str());
}

}  // namespace standin
