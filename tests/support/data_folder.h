// Throwaway data folders for tests that run the stand-in's screen on real files.
#pragma once

#include <string>

// A path in the temporary folder, new for each call in this process:
// <temp>\<prefix>-<process id>-<n>.  Nothing is made there yet.
std::string NewTempFolderPath(const std::string &prefix);

// Removes a folder that holds files only, and the files.
void RemoveDataFolder(const std::string &folder);
