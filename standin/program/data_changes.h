// What a step changed in the data folder, for the transcript: records of the
// sales file blanked, changed or added, remarks, and the plug-in's profile
// value.  The files are read back, so this is what lasts.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tarvokhost {

struct DataSnapshot {
  std::vector<std::vector<unsigned char>> sales;  // the sales file, in file order
  std::map<int32_t, std::wstring> remarks;        // by document id
  bool hasAskSwitch = false;
  std::string askSwitch;                          // [Merokast] Pytaj
};

DataSnapshot TakeSnapshot(const std::string &folder);
std::vector<std::wstring> DataChanges(const DataSnapshot &before, const DataSnapshot &after);

}  // namespace tarvokhost
