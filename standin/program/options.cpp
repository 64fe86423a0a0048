/*
 * Turns the command line into an Options value, or into one error message. ParseOptions walks the
 * arguments once, fills the options as it meets them and notes the names given; what depends on
 * the whole line, such as options that exclude each other or do not fit the mode, is checked after
 * the walk. The parsers for numbers, tables and ordinals keep no state and work on plain strings.
 * Failure is always false with *error filled in, and the output may then be partly filled, so a
 * caller must not use it.
 */
#include "options.h"

#include <cerrno>
#include <cstdlib>

namespace tarvokhost {

// Names, defaults and limits here are plain text and have to be kept in step with the code: a new
// option also needs its branch in ParseOptions, a rule in FitsMode if it is tied to a mode, and a
// place in the list of valued options if it takes a value.
const char kUsage[] =
    "usage: tarvokhost [--interactive] [options]  the interactive screen\n"
    "       tarvokhost --scenario FILE [options]  a scenario, printed as a transcript\n"
    "       tarvokhost --check PLUGIN.dll         checks a plug-in file without loading it\n"
    "\n"
    "The host:\n"
    "  --level N              its plug-in interface level (default 112)\n"
    "  --table T=SIZE         table T (Tspr, Tspr_dok, uwagi or 44, 45, 62) with that\n"
    "                         record size; --table T=absent: no such table\n"
    "  --missing ORD[,ORD]    host functions it lacks, by ordinal (e.g. 52028)\n"
    "The data:\n"
    "  --data DIR             an existing data folder of the host\n"
    "  --new-data DIR         writes the built-in sample into the new folder DIR\n"
    "                         and works on it\n"
    "  Without either, the interactive screen works on the sample folder beside\n"
    "  the program (written on first use), a scenario on a fresh copy of the\n"
    "  sample that is removed afterwards.\n"
    "Other:\n"
    "  --plugin FILE          the plug-in (default: Merokast.dll beside the program)\n"
    "  --no-start             interactive: do not start the plug-in at launch\n"
    "  --calls                scenario: every host call in the transcript too\n"
    "                         (with addresses, so not the same from run to run)\n"
    "  --hold-boxes MS        scenario: keep each real message box up MS ms\n"
    "  --guard-pages          every host buffer ends at a no-access page\n"
    "\n"
    "A scenario file, one line each (# starts a comment; words in any case):\n"
    "  host level N | host table T SIZE | host table T absent | host missing ORD[,ORD]\n"
    "                         host settings, before the first command\n"
    "  cursor NUMBER | start | stop | report | notice | fetch | remark | list\n"
    "                         commands: what the host's user does\n"
    "  message yes | no | ok | CODE          answers, right after their command,\n"
    "  dialog1668 again | off | NUMBER       in the order the host asks\n"
    "  dialog350 confirm | cancel\n"
    "  dialog1227 all | none | cancel | WZ/2024/0011[,WZ/...]\n"
    "  input keep | cancel | text TEXT\n"
    "  box abort | retry | ignore            the real missing-function box\n"
    "A run on --data works on a copy and puts the changes back only when the\n"
    "scenario ends as written. docs/scenarios.md tells the whole language.\n"
    "\n"
    "Exit status: 0 done; 1 the run failed (the data folder, the plug-in, an\n"
    "answer that does not fit the host's question); 2 a wrong command line or\n"
    "scenario file; 3 a scenario needs a display for a real box and has none.\n"
    "--check: 0 the file fits, 1 it does not, 2 it cannot be read.\n";

namespace {

struct KnownTable {
  int32_t number;
  const char *name;
};
// The only tables that can be set; the message in ParseTableSetting names them once more.
constexpr KnownTable kTables[] = {{44, "Tspr"}, {45, "Tspr_dok"}, {62, "uwagi"}};

// "--name=value" or "--name value".
bool TakeValue(int argc, char **argv, int *i, const std::string &name, std::string *value) {
  // Moves *i on only when the value is an argument of its own, so the loop in ParseOptions does
  // not take that value for an option.
  std::string arg = argv[*i];
  if (arg == name) {
    // No argument left: reported like a name that does not match, so the last branch of
    // ParseOptions gets it and says that a value is needed.
    if (*i + 1 >= argc) return false;
    *value = argv[++*i];
    return true;
  }
  // The "=" is part of the comparison, so --data does not match --database=x. Nothing after the
  // "=" gives an empty value, which still counts as given.
  if (arg.rfind(name + "=", 0) == 0) {
    *value = arg.substr(name.size() + 1);
    return true;
  }
  return false;
}

}  // namespace

// Accepts what strtol reads with base 0, so 0x2C is 44 and 010 is 8. The whole text has to be used
// up: "12a" fails, and so does an empty text. *value may be written even when the result is false.
bool ParseInteger(const std::string &text, long *value) {
  if (text.empty()) return false;
  char *end = nullptr;
  // strtol sets errno on overflow but does not clear it on success, so an old error would
  // otherwise spoil a good number.
  errno = 0;
  *value = std::strtol(text.c_str(), &end, 0);
  return errno == 0 && end && *end == '\0';
}

// Takes "Tspr", "44" or "0x2C" for the same table; names have to match in case. -1 means no such
// table.
int32_t TableNumber(const std::string &nameOrNumber) {
  long n = 0;
  bool numeric = ParseInteger(nameOrNumber, &n);
  for (const KnownTable &t : kTables)
    if ((numeric && n == t.number) || nameOrNumber == t.name) return t.number;
  return -1;
}

const char *TableName(int32_t number) {
  for (const KnownTable &t : kTables)
    if (t.number == number) return t.name;
  return "?";
}

bool ParseTableSetting(const std::string &table, const std::string &value, TableSetting *setting,
                       std::string *error) {
  setting->number = TableNumber(table);
  // TableNumber's -1; the setting's number is then left negative and the other fields are
  // untouched.
  if (setting->number < 0) {
    *error = "no table \"" + table + "\" (the tables are Tspr, Tspr_dok and uwagi, or 44, 45 and 62)";
    return false;
  }
  // Any value but the exact word "absent" has to be a size; an absent table keeps record size 0.
  setting->present = value != "absent";
  setting->recordSize = 0;
  long size = 0;
  if (setting->present && (!ParseInteger(value, &size) || size < 0 || size > 65535)) {
    *error = "table " + table + ": \"" + value + "\" is neither a record size (0 to 65535) nor \"absent\"";
    return false;
  }
  setting->recordSize = static_cast<int32_t>(size);
  return true;
}

// Adds to *ordinals without clearing it, so several --missing options add up. Items ahead of a bad
// one have already been added when it fails.
bool ParseOrdinals(const std::string &list, std::vector<uint32_t> *ordinals, std::string *error) {
  // Without 30005 Windows refuses to load the plug-in at all: there is no
  // session to play, so the stand-in does not pretend one.
  constexpr long kLoaderImport = 30005;
  size_t start = 0;
  // The <= lets an empty last item be seen. In "52028," the comma is at 5, start becomes 6, equal
  // to the size, and the empty item is refused. Without the comma start becomes 6 with a size of
  // 5, and the loop ends.
  while (start <= list.size()) {
    size_t comma = list.find(',', start);
    if (comma == std::string::npos) comma = list.size();
    std::string item = list.substr(start, comma - start);
    long n = 0;
    if (!ParseInteger(item, &n) || n <= 0 || n > 65535) {
      *error = "\"" + item + "\" is not a host function's ordinal (a number from 1 to 65535)";
      return false;
    }
    if (n == kLoaderImport) {
      *error = "30005 cannot go missing here: the plug-in imports it from TARVOK.DLL, and without it Windows "
               "does not load the plug-in at all (the program reports that it cannot load Merokast.dll, error 127). "
               "The checker's --program check tells whether a program exports it";
      return false;
    }
    ordinals->push_back(static_cast<uint32_t>(n));
    start = comma + 1;
  }
  return true;
}

namespace {

// The option that chose a mode, or a value option, given a second time is
// refused: neither the first nor the last would be the obvious winner.
bool Once(const std::string &option, std::vector<std::string> *seen, std::string *error) {
  std::string name = option.substr(0, option.find('='));
  // The comma expression sets *error and returns false in one statement; the same form is used
  // further down.
  for (const std::string &s : *seen)
    if (s == name) return *error = name + " is given twice; give it once", false;
  seen->push_back(name);
  return true;
}

bool SetMode(Mode mode, const std::string &option, Options *o, std::string *modeOption, std::string *error) {
  std::string name = option.substr(0, option.find('='));
  // Compares names without their values, so --scenario with --check is refused, while -i next to
  // --interactive passes, as both come in under the long name.
  if (!modeOption->empty() && *modeOption != name)
    return *error = *modeOption + " and " + name + " exclude each other: give one", false;
  *modeOption = name;
  o->mode = mode;
  return true;
}

// Options that do nothing in the mode chosen are refused, not ignored.
bool FitsMode(const Options &o, const std::vector<std::string> &given, const std::string &modeOption,
              std::string *error) {
  struct Rule {
    const char *option;
    bool fits;
    const char *where;
  };
  // Judges by the names typed, not by the values in Options, where a default cannot be told from
  // the same value given on purpose.
  const bool check = o.mode == Mode::kCheck, scenario = o.mode == Mode::kScenario;
  // An option not listed here is accepted in every mode.
  const Rule rules[] = {
      {"--calls", scenario, "a scenario"},       {"--hold-boxes", scenario, "a scenario"},
      {"--no-start", o.mode == Mode::kInteractive, "the interactive screen"},
      {"--level", !check, "a host"},             {"--table", !check, "a host"},
      {"--missing", !check, "a host"},           {"--data", !check, "a host"},
      {"--new-data", !check, "a host"},          {"--plugin", !check, "a host"},
      {"--guard-pages", !check, "a host"},
  };
  for (const Rule &r : rules)
    for (const std::string &g : given)
      if (g == r.option && !r.fits)
        return *error = g + " is only for " + r.where + ", not for " +
                        (modeOption.empty() ? std::string("the interactive screen") : modeOption),
               false;
  return true;
}

}  // namespace

// Fills *o from the arguments and returns true if they make sense together. An option that needs a
// value and has none falls through to the last branch.
bool ParseOptions(int argc, char **argv, Options *o, std::string *error) {
  // given holds every long option for FitsMode; once leaves out the two that may be repeated.
  std::vector<std::string> given, once;
  std::string modeOption;
  bool help = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    std::string value;
    long n = 0;
    std::string name = a.substr(0, a.find('='));
    if (name.rfind("--", 0) == 0) given.push_back(name);
    // --missing adds to its list, and --table has its own check below, which compares tables and
    // not option names.
    bool repeatable = name == "--missing" || name == "--table";
    if (name.rfind("--", 0) == 0 && !repeatable && !Once(name, &once, error)) return false;
    if (a == "-h" || a == "--help") {
      // Only noted, so the rest of the line is still read and a wrong option after --help is still
      // an error.
      help = true;
    } else if (a == "-i" || a == "--interactive") {
      if (!SetMode(Mode::kInteractive, "--interactive", o, &modeOption, error)) return false;
    } else if (TakeValue(argc, argv, &i, "--scenario", &value)) {
      // a is still the option itself, even if TakeValue has moved i on to the value; SetMode cuts
      // off any "=value".
      if (!SetMode(Mode::kScenario, a, o, &modeOption, error)) return false;
      o->scenario = value;
    } else if (TakeValue(argc, argv, &i, "--check", &value)) {
      if (!SetMode(Mode::kCheck, a, o, &modeOption, error)) return false;
      o->checkFile = value;
    } else if (TakeValue(argc, argv, &i, "--level", &value)) {
      if (!ParseInteger(value, &n)) return *error = "--level: \"" + value + "\" is not a number", false;
      o->host.level = static_cast<int32_t>(n);
    } else if (TakeValue(argc, argv, &i, "--table", &value)) {
      // For --table=Tspr=128 TakeValue has already cut at the first "=", so value is "Tspr=128"
      // and this finds the second one.
      size_t eq = value.find('=');
      TableSetting t{};
      if (eq == std::string::npos) return *error = "--table: write TABLE=SIZE or TABLE=absent", false;
      if (!ParseTableSetting(value.substr(0, eq), value.substr(eq + 1), &t, error)) return *error = "--table: " + *error, false;
      // Compared by number, so Tspr and 44 count as the same table given twice.
      for (const TableSetting &earlier : o->host.tables)
        if (earlier.number == t.number)
          return *error = std::string("--table ") + TableName(t.number) + " is given twice; give it once", false;
      o->host.tables.push_back(t);
    } else if (TakeValue(argc, argv, &i, "--missing", &value)) {
      if (!ParseOrdinals(value, &o->host.missing, error)) return *error = "--missing: " + *error, false;
    } else if (TakeValue(argc, argv, &i, "--data", &value)) {
      o->data = value;
    } else if (TakeValue(argc, argv, &i, "--new-data", &value)) {
      o->newData = value;
    } else if (TakeValue(argc, argv, &i, "--plugin", &value)) {
      o->plugin = value;
    } else if (TakeValue(argc, argv, &i, "--hold-boxes", &value)) {
      // The upper limit is ten minutes.
      if (!ParseInteger(value, &n) || n < 0 || n > 600000) return *error = "--hold-boxes: a time in ms, at most 600000", false;
      o->holdBoxesMs = static_cast<uint32_t>(n);
    } else if (a == "--calls") {
      o->calls = true;
    } else if (a == "--guard-pages") {
      o->guardPages = true;
    } else if (a == "--no-start") {
      o->noStart = true;
    } else {
      // Tells a known option without its value from an unknown one. The bare name is enough,
      // because the form with "=" would have been taken above.
      bool valued = false;
      for (const char *name : {"--scenario", "--check", "--level", "--table", "--missing", "--data", "--new-data",
                               "--plugin", "--hold-boxes"})
        valued = valued || a == name;
      *error = valued ? a + " needs a value" : "unknown option \"" + a + "\"";
      return false;
    }
  }
  // Help wins over any mode given and skips the checks below, which do not matter when only the
  // usage is printed.
  if (help) return o->mode = Mode::kHelp, true;
  if (!o->data.empty() && !o->newData.empty()) return *error = "--data and --new-data exclude each other", false;
  // Left to the end because the mode may come after the options it governs, as in --calls
  // --scenario FILE.
  return FitsMode(*o, given, modeOption, error);
}

}  // namespace tarvokhost
