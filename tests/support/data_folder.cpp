/*
 * Names throwaway folders by process id and a counter, and deletes them with their files.
 */
#include "data_folder.h"

#include <windows.h>

std::string NewTempFolderPath(const std::string &prefix) {
  static int made = 0;
  char temp[MAX_PATH];
  DWORD length = GetTempPathA(sizeof temp, temp);
  // A length not below the buffer size means the path did not fit, so it is dropped.
  std::string folder(temp, length < sizeof temp ? length : 0);
  return folder + prefix + "-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++made);
}

void RemoveDataFolder(const std::string &folder) {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) DeleteFileA((folder + "\\" + found.cFileName).c_str());
    } while (FindNextFileA(search, &found));
    FindClose(search);
  }
  // This fails while a subfolder remains, as the loop skips directories.
  RemoveDirectoryA(folder.c_str());
}
