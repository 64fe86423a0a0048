#include "host_setup.h"

#include <algorithm>

#include "standin_describe.h"
#include "tarvok_control.h"

namespace tarvokhost {
namespace {

constexpr int32_t kTableOrder[] = {TARVOK_TABLE_SALES, TARVOK_TABLE_LINES, TARVOK_TABLE_REMARKS};

int32_t DefaultSize(int32_t number) {
  switch (number) {
    case TARVOK_TABLE_SALES:
      return TARVOK_SALES_RECORD;
    case TARVOK_TABLE_LINES:
      return TARVOK_LINE_RECORD;
    default:
      return TARVOK_REMARK_RECORD;
  }
}

// The setting in force for a table: the last one given, or the fitting one.
TableSetting Effective(const HostSettings &settings, int32_t number) {
  // Starts from a present table of the fitting size; a matching setting then replaces the whole
  // entry, its present flag and size together.
  TableSetting found{number, true, DefaultSize(number)};
  for (const TableSetting &t : settings.tables)
    if (t.number == number) found = t;
  return found;
}

}  // namespace

std::string HostFunctionName(uint32_t ordinal) {
  const standin::HostFunctionInfo *info = standin::FindHostFunction(static_cast<int32_t>(ordinal));
  std::string name = std::to_string(ordinal);
  return info ? name + " (" + info->name + ")" : name;
}

bool ApplyHostSettings(const HostSettings &settings, bool guardPages, std::string *error) {
  TarvokSetGuardPages(guardPages ? 1 : 0);
  TarvokReset();
  TarvokSetInterfaceLevel(settings.level);
  for (int32_t number : kTableOrder) {
    TableSetting t = Effective(settings, number);
    TarvokSetTable(t.number, t.present ? 1 : 0, t.recordSize);
  }
  // A refused ordinal stops the loop without undoing anything: the level, the tables and the
  // ordinals before it stay set until the next reset.
  for (uint32_t ordinal : settings.missing) {
    if (TarvokSetMissing(ordinal, 1) != 0) {
      *error = std::to_string(ordinal) + " is not one of the host's functions";
      return false;
    }
  }
  return true;
}

std::string DescribeHost(const HostSettings &settings) {
  std::string out = "plug-in interface level " + std::to_string(settings.level) + "; record sizes";
  bool first = true;
  for (int32_t number : kTableOrder) {
    TableSetting t = Effective(settings, number);
    out += first ? " " : ", ";
    first = false;
    out += TableName(number);
    // The size is shown as a signed 16-bit number, so 40000 reads as -25536.
    out += t.present ? " " + std::to_string(static_cast<int16_t>(t.recordSize)) : " (no such table)";
  }
  out += "; ";
  if (settings.missing.empty()) return out + "every host function present";
  // Sorted in a copy, since settings is const, and sorted before unique, which drops only
  // neighbouring duplicates: 9, 7, 9 becomes 7, 9.
  std::vector<uint32_t> missing = settings.missing;
  std::sort(missing.begin(), missing.end());
  missing.erase(std::unique(missing.begin(), missing.end()), missing.end());
  out += "host functions missing:";
  for (size_t i = 0; i < missing.size(); ++i) out += (i ? ", " : " ") + HostFunctionName(missing[i]);
  return out;
}

}  // namespace tarvokhost
