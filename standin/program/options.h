// The host program's command line, and the host settings that a command
// line or a scenario file gives.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarvokhost {

// One table as the host presents it: absent, or with a record size (stored
// as the host's signed 16-bit value, so 65535 reads as -1).
struct TableSetting {
  int32_t number;
  bool present;
  int32_t recordSize;
};

// The host the plug-in meets.
struct HostSettings {
  int32_t level = 112;
  std::vector<TableSetting> tables;  // later settings of a table win
  std::vector<uint32_t> missing;     // host functions it lacks, by ordinal
};

enum class Mode { kInteractive, kScenario, kCheck, kHelp };

struct Options {
  Mode mode = Mode::kInteractive;
  std::string scenario;   // --scenario FILE
  std::string checkFile;  // --check FILE
  std::string plugin;     // empty: Merokast.dll beside the program
  std::string data;       // --data DIR: an existing data folder
  std::string newData;    // --new-data DIR: the sample written into a new folder
  HostSettings host;
  bool calls = false;       // every host call in the transcript too
  bool guardPages = false;  // host buffers end at a no-access page
  bool noStart = false;     // interactive: the plug-in is not started at launch
  uint32_t holdBoxesMs = 0; // scripted: each real box stays up this long
};

extern const char kUsage[];

// False with *error set when the command line is wrong.
bool ParseOptions(int argc, char **argv, Options *options, std::string *error);

// "Tspr", "Tspr_dok", "uwagi" or 44, 45, 62: the table number, or -1.
int32_t TableNumber(const std::string &nameOrNumber);
const char *TableName(int32_t number);
// table and value as in "--table uwagi=absent" or "host table uwagi absent".
bool ParseTableSetting(const std::string &table, const std::string &value, TableSetting *setting,
                       std::string *error);
// A comma list of ordinals ("52028,52158").
bool ParseOrdinals(const std::string &list, std::vector<uint32_t> *ordinals, std::string *error);
bool ParseInteger(const std::string &text, long *value);

}  // namespace tarvokhost
