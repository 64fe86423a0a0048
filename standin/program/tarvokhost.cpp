// tarvokhost: the stand-in host program.  Loads TARVOK.DLL (by import) and a
// plug-in, finds its entry points by ordinal, calls them guarded and prints,
// in UTF-8, every host call the plug-in made and every structured exception
// that ended a call.
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include <string>
#include <vector>

#include "standin_describe.h"
#include "standin_guard.h"
#include "standin_text.h"
#include "tarvok_control.h"

namespace {

using Entry30001 = int32_t(__stdcall *)(int32_t hostValue, char *descriptionBuffer);
using Entry30008 = int32_t(__stdcall *)(int32_t request);
using Entry30009 = void(__cdecl *)();

// The step names are matched in RunStep and the default sequence is built in main, so a change
// there needs one here.
const char kUsage[] =
    "usage: tarvokhost [options] [plug-in.dll]\n"
    "  The plug-in defaults to Merokast.dll beside this program.\n"
    "  --level N             the host's plug-in interface level (default 112)\n"
    "  --table N=SIZE        table 44, 45 or 62 with that record size (16-bit)\n"
    "  --table N=absent      the host has no such table\n"
    "  --missing ORD[,ORD]   host functions the host lacks, by ordinal\n"
    "  --data DIR            the sales-documents data folder (the sample is\n"
    "                        written there when it holds no sales file)\n"
    "  --cursor NUMBER       put the cursor on the document with that number\n"
    "  --do STEP[,STEP]      start, stop, report (30008 with 1), notice (30008\n"
    "                        with 0), e8=N (30008 with N), e9 (30009),\n"
    "                        fetch (command 0x4300),\n"
    "                        remark (command 13/35), list\n"
    "                        default: start, report when refused, e9, stop\n"
    "  --ask                 ask on the console instead of answering by default\n"
    "  --guard-pages         every host buffer ends at a no-access page\n";

struct Options {
  std::string plugin;
  int32_t level = TARVOK_LEVEL;
  struct Table {
    int32_t number;
    bool present;
    int32_t size;
  };
  // Tables and missing ordinals add up over repeated options, while a second --do replaces the
  // steps of the first.
  std::vector<Table> tables;
  std::vector<uint32_t> missing;
  std::string data;
  std::string cursor;
  std::vector<std::string> steps;
  bool ask = false;
  bool guardPages = false;
};

// An entry is null when the DLL has no export with that ordinal, so the functions that call one
// test it first.
struct Plugin {
  HMODULE module = nullptr;
  Entry30001 entry30001 = nullptr;
  Entry30008 entry30008 = nullptr;
  Entry30009 entry30009 = nullptr;
};

// Index of the first host call not yet printed. It must go back to 0 whenever the host's log is
// cleared.
int32_t printedUpTo = 0;
// Result of the latest start step, read by main to decide whether a refusal needs the report.
int32_t lastStartResult = 0;

// Empty parts are dropped: "start,,e9" gives "start" and "e9". After the last part start becomes
// size + 1, which ends the loop.
std::vector<std::string> SplitList(const std::string &list) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= list.size()) {
    size_t comma = list.find(',', start);
    if (comma == std::string::npos) comma = list.size();
    if (comma > start) parts.push_back(list.substr(start, comma - start));
    start = comma + 1;
  }
  return parts;
}

bool ParseNumber(const std::string &text, long *value) {
  char *end = nullptr;
  *value = strtol(text.c_str(), &end, 0);
  // The whole text must be a number. Base 0 accepts 0x4300 as hexadecimal and reads a leading zero
  // as octal, so 010 is 8. *value is written even when the result is false.
  return !text.empty() && end && *end == '\0';
}

// Accepts forms like "44=300" and "44=absent"; an absent table keeps size 0. Numbers other than
// the three known tables are refused at the end, after the fields have been filled.
bool ParseTable(const std::string &option, Options::Table *table) {
  size_t eq = option.find('=');
  long number = 0;
  long size = 0;
  if (eq == std::string::npos || !ParseNumber(option.substr(0, eq), &number)) return false;
  table->number = static_cast<int32_t>(number);
  std::string value = option.substr(eq + 1);
  table->present = value != "absent";
  if (table->present && !ParseNumber(value, &size)) return false;
  table->size = static_cast<int32_t>(size);
  return number == TARVOK_TABLE_SALES || number == TARVOK_TABLE_LINES || number == TARVOK_TABLE_REMARKS;
}

bool ParseOptions(int argc, char **argv, Options *o) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // An option that lacks its value matches no branch that needs one and ends in the final else,
    // which refuses the command line.
    bool hasValue = i + 1 < argc;
    long n = 0;
    // The index moves on inside the condition. If the number does not parse, the remaining tests
    // still compare the option name, so control reaches the final else and returns false.
    if (a == "--level" && hasValue && ParseNumber(argv[++i], &n)) {
      o->level = static_cast<int32_t>(n);
    } else if (a == "--table" && hasValue) {
      Options::Table t{};
      if (!ParseTable(argv[++i], &t)) return false;
      o->tables.push_back(t);
    } else if (a == "--missing" && hasValue) {
      for (const std::string &s : SplitList(argv[++i])) {
        if (!ParseNumber(s, &n)) return false;
        o->missing.push_back(static_cast<uint32_t>(n));
      }
    } else if (a == "--data" && hasValue) {
      o->data = argv[++i];
    } else if (a == "--cursor" && hasValue) {
      o->cursor = argv[++i];
    } else if (a == "--do" && hasValue) {
      o->steps = SplitList(argv[++i]);
    } else if (a == "--ask") {
      o->ask = true;
    } else if (a == "--guard-pages") {
      o->guardPages = true;
    } else if (a.rfind("--", 0) != 0 && o->plugin.empty()) {
      // The first bare argument is the plug-in; a second one finds the name taken and is refused.
      o->plugin = a;
    } else {
      return false;
    }
  }
  return true;
}

std::string BesideProgram(const char *file) {
  char path[MAX_PATH] = {};
  DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
  // A return value equal to the buffer size means a cut path, so it is treated like a failure and
  // the bare file name is used, leaving the search to the loader.
  char *slash = n && n < sizeof path ? strrchr(path, '\\') : nullptr;
  return slash ? std::string(path, static_cast<size_t>(slash - path + 1)) + file : file;
}

std::string Utf8(const char *mazovia, size_t length = std::string::npos) {
  if (!mazovia) return "(none)";
  // Without a length the text must be zero-terminated; callers with fixed-size fields pass one.
  if (length == std::string::npos) length = strlen(mazovia);
  return standin::MazoviaToUtf8(std::string_view(mazovia, length), standin::TextStyle::kInline);
}

// With 3 calls printed and 5 in the log, this prints numbers 3 and 4. It is run after each guarded
// call and before the result, so the calls appear above the outcome they led to.
void PrintNewCalls() {
  for (int32_t n = TarvokLogCount(); printedUpTo < n; ++printedUpTo)
    printf("    %s\n", standin::DescribeCall(printedUpTo).c_str());
}

void PrintFault(DWORD code, const StandinFault &fault) {
  // A code of 0 means the call returned normally, and then nothing is printed.
  if (code) printf("    ! structured exception %s\n", standin::DescribeFault(fault).c_str());
}

// A record's text field for a column of the list: UTF-8, padded by
// characters, not bytes.
std::string Column(const unsigned char *record, size_t offset, size_t size, size_t width) {
  const char *text = reinterpret_cast<const char *>(record) + offset;
  // Reads at most size - 1 bytes, so a field without a terminator does not run into the next one.
  std::string utf8 = Utf8(text, strnlen(text, size - 1));
  size_t characters = 0;
  // Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx). "Żuk" has 4 bytes but 3
  // characters, so a width of 16 adds 13 blanks. Longer text is not cut.
  for (char c : utf8) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return utf8 + std::string(characters < width ? width - characters : 0, ' ');
}

void PrintList() {
  printf("  document list (%d):\n", TarvokListCount());
  for (int32_t p = 0; p < TarvokListCount(); ++p) {
    unsigned char r[TARVOK_SALES_RECORD];
    // A nonzero result means the row could not be read, and it is left out of the listing.
    if (TarvokReadListRecord(p, r) != 0) continue;
    int32_t id = 0;
    // Copied bytewise because the id's offset in the record need not be aligned for an int32_t.
    memcpy(&id, r + TARVOK_SALES_DOCUMENT_ID, sizeof id);
    // The line reader is called without a buffer, just for the number of lines it returns.
    printf("  %c %2d  %s  %s  %s  id %d, %d lines\n", p == TarvokCursor() ? '>' : ' ', p,
           Column(r, TARVOK_SALES_NUMBER, 17, 16).c_str(), Column(r, TARVOK_SALES_CUSTOMER, 17, 16).c_str(),
           Column(r, TARVOK_SALES_ISSUE_DATE, 9, 8).c_str(), id, TarvokReadLines(id, nullptr, 0));
  }
}

// ---- a person answers on the console (--ask) -----------------------------

std::string ReadAnswerLine() {
  char line[512];
  // The prompt ends without a newline, so it must be flushed to be visible before the program
  // waits.
  fflush(stdout);
  // End of input reads as an empty line, which picks the default in the questions below, so a
  // short script of answers does not hang the run.
  if (!fgets(line, sizeof line, stdin)) line[0] = '\0';
  line[strcspn(line, "\r\n")] = '\0';
  // Answers from a pipe are not echoed: show them, so a transcript reads whole.
  if (!_isatty(_fileno(stdin))) printf("%s\n", line);
  return line;
}

void ShowText(const char *caption, const char *text) {
  printf("  +-- %s\n", Utf8(caption).c_str());
  if (!text) return;
  std::string shown = standin::MazoviaToUtf8(text, standin::TextStyle::kMultiLine);
  // Starts each further line with the frame. The search goes on behind the newline just handled,
  // so the insertion does not make it find the same one again.
  for (size_t at = shown.find('\n'); at != std::string::npos; at = shown.find('\n', at + 1)) shown.insert(at + 1, "  | ");
  printf("  | %s\n", shown.c_str());
}

// Answers the host's questions from the console. The return value and the fields written in q
// together form the answer, and their meaning depends on the kind of question.
int32_t AskOnConsole(TarvokQuestion *q, void *) {
  switch (q->kind) {
    case TARVOK_ASK_MESSAGE: {
      ShowText(q->caption, q->text);
      printf("  | answer: y (0x5001), n (0x5002) or a number [y]: ");
      std::string a = ReadAnswerLine();
      long n = 0;
      // A number is returned as typed, so results other than yes and no can be tried on the
      // plug-in.
      if (ParseNumber(a, &n)) return static_cast<int32_t>(n);
      return a == "n" ? TARVOK_ANSWER_NO : TARVOK_ANSWER_YES;
    }
    case TARVOK_ASK_TEMPLATE: {
      ShowText(q->caption, q->edit);
      printf("  | new text (ASCII; empty keeps it, '.' cancels): ");
      std::string a = ReadAnswerLine();
      if (a == ".") return 0;
      // snprintf cuts the text to the field's size and terminates it; an empty answer leaves the
      // existing text in place.
      if (!a.empty()) snprintf(q->edit, static_cast<size_t>(q->editSize), "%s", a.c_str());
      return TARVOK_TEMPLATE_ACCEPTED;
    }
    case TARVOK_ASK_NOTICE: {
      ShowText(q->caption, q->text);
      printf("  | switch (0 shows the notice again) [%d]: ", q->switchValue);
      long n = 0;
      // Input that is not a number, including an empty line, keeps the current switch.
      if (ParseNumber(ReadAnswerLine(), &n)) q->switchValue = static_cast<int16_t>(n);
      return 0;
    }
    case TARVOK_ASK_DIALOG350:
      ShowText(q->caption, nullptr);
      printf("  | number %s, issued %s, sold %s\n  | confirm? [Y/n]: ", Utf8(q->fields[0]).c_str(),
             Utf8(q->fields[1]).c_str(), Utf8(q->fields[2]).c_str());
      // Just a plain "n" declines; other input, an empty line included, confirms.
      return ReadAnswerLine() != "n";
    case TARVOK_ASK_DIALOG1227: {
      ShowText(q->caption, nullptr);
      printf("  | customer %s, free WZ notes:", Utf8(q->fields[0]).c_str());
      for (int32_t i = 0; i < q->candidateCount; ++i) printf(" %d", q->candidates[i]);
      printf("\n  | choose ids (comma list; empty: all; '-': none): ");
      std::string a = ReadAnswerLine();
      // The prompt's choice of all notes is passed on as -1 instead of a filled list.
      if (a.empty()) return -1;
      int32_t count = 0;
      for (const std::string &s : SplitList(a)) {
        long n = 0;
        // Parts that are not numbers are skipped, which is how "-" gives a count of 0. Ids beyond
        // chosenMax are dropped.
        if (count < q->chosenMax && ParseNumber(s, &n)) q->chosen[count++] = static_cast<int32_t>(n);
      }
      return count;
    }
    case TARVOK_TELL_ERROR:
      ShowText(q->caption, q->text);
      return 0;
    default:
      return 0;
  }
}

// ---- the plug-in ---------------------------------------------------------

void *EntryPoint(HMODULE module, WORD ordinal) {
  // MAKEINTRESOURCEA passes the ordinal in place of a name pointer, so the lookup works without
  // exported names.
  return reinterpret_cast<void *>(GetProcAddress(module, MAKEINTRESOURCEA(ordinal)));
}

bool LoadPlugin(const std::string &path, Plugin *plugin) {
  printf("loading %s\n", path.c_str());
  plugin->module = LoadLibraryA(path.c_str());
  // Prints the host calls made while the DLL was being loaded, before the log is cleared further
  // down.
  PrintNewCalls();
  if (!plugin->module) {
    printf("  cannot load it: error %lu\n", GetLastError());
    return false;
  }
  printf("  watching %d of its imports (GetProcAddress, MessageBoxA)\n", TarvokWatchImports(plugin->module));
  printf("  entry points by ordinal:");
  for (WORD ordinal = 30000; ordinal <= 30010; ++ordinal) {
    printf(" %u:%s", ordinal, EntryPoint(plugin->module, ordinal) ? "yes" : "-");
  }
  printf("\n");
  plugin->entry30001 = reinterpret_cast<Entry30001>(EntryPoint(plugin->module, 30001));
  plugin->entry30008 = reinterpret_cast<Entry30008>(EntryPoint(plugin->module, 30008));
  plugin->entry30009 = reinterpret_cast<Entry30009>(EntryPoint(plugin->module, 30009));
  // Cleared together with printedUpTo: with an old index left standing, PrintNewCalls would pass
  // over the first calls of the next step.
  TarvokLogClear();
  printedUpTo = 0;
  return true;
}

int32_t Start(const Plugin &plugin) {
  if (!plugin.entry30001) return printf("  no entry point 30001\n"), -1;
  char description[300];
  // Filled with a nonzero byte so that untouched parts of the buffer do not look like a
  // terminator; the print below is therefore bounded to 299 bytes.
  memset(description, 0xCC, sizeof description);
  int32_t result = -1;
  StandinFault fault;
  // The lambda writes result by reference once the entry returns; when an exception ends the call,
  // the value set beforehand remains.
  DWORD code = CallGuarded([&] { result = plugin.entry30001(1, description); }, &fault);
  PrintNewCalls();
  PrintFault(code, fault);
  if (!code) printf("  -> %d; description: \"%s\"\n", result, Utf8(description, strnlen(description, 299)).c_str());
  // A fault and a lacking entry point both give -1, which main treats like a refusal.
  return code ? -1 : result;
}

void Stop(const Plugin &plugin) {
  if (!plugin.entry30001) return;
  int32_t result = 0;
  StandinFault fault;
  // The same entry point serves for stopping: host value 0 and no description buffer.
  DWORD code = CallGuarded([&] { result = plugin.entry30001(0, nullptr); }, &fault);
  PrintNewCalls();
  PrintFault(code, fault);
  if (!code) printf("  -> %d\n", result);
}

void Call30008(const Plugin &plugin, int32_t request) {
  // The cast to void lets the message and the return share one statement in a function without a
  // result.
  if (!plugin.entry30008) return (void)printf("  no entry point 30008\n");
  int32_t result = 0;
  StandinFault fault;
  DWORD code = CallGuarded([&] { result = plugin.entry30008(request); }, &fault);
  PrintNewCalls();
  PrintFault(code, fault);
  if (!code) printf("  -> %d\n", result);
}

void Call30009(const Plugin &plugin) {
  if (!plugin.entry30009) return (void)printf("  no entry point 30009\n");
  StandinFault fault;
  DWORD code = CallGuarded([&] { plugin.entry30009(); }, &fault);
  PrintNewCalls();
  PrintFault(code, fault);
}

void GiveCommand(int32_t command, int32_t subcode) {
  int32_t result = 0;
  StandinFault fault;
  // Goes through the host, not through an entry point held in Plugin, which is why this function
  // needs no Plugin argument.
  DWORD code = TarvokGiveCommand(command, subcode, &result, &fault);
  PrintNewCalls();
  PrintFault(code, fault);
  if (!code) printf("  -> %d\n", result);
}

// False means an unknown step name. A refusal or an exception in the plug-in is printed and the
// sequence goes on.
bool RunStep(const std::string &step, const Plugin &plugin) {
  printf("> %s\n", step.c_str());
  long request = 0;
  if (step == "start") {
    lastStartResult = Start(plugin);
  } else if (step == "stop") {
    Stop(plugin);
  } else if (step == "report") {
    Call30008(plugin, 1);
  } else if (step == "notice") {
    Call30008(plugin, 0);
  } else if (step.rfind("e8=", 0) == 0 && ParseNumber(step.substr(3), &request)) {
    Call30008(plugin, static_cast<int32_t>(request));
  } else if (step == "e9") {
    Call30009(plugin);
  } else if (step == "fetch") {
    GiveCommand(TARVOK_COMMAND_FETCH_WZ, 0);
  } else if (step == "remark") {
    GiveCommand(TARVOK_COMMAND_DOCUMENT, TARVOK_SUBCODE_REMARK);
  } else if (step == "list") {
    PrintList();
  } else {
    printf("  unknown step\n");
    return false;
  }
  return true;
}

bool SetUpHost(const Options &o) {
  TarvokSetGuardPages(o.guardPages);
  // The reset comes before the level, tables and missing functions are set, so that it does not
  // undo them.
  TarvokReset();
  TarvokSetInterfaceLevel(o.level);
  for (const Options::Table &t : o.tables) TarvokSetTable(t.number, t.present, t.size);
  std::vector<uint32_t> missing;
  for (uint32_t ordinal : o.missing) {
    // A result of 0 means the host accepted the ordinal; the accepted ones are collected for the
    // summary line below.
    if (TarvokSetMissing(ordinal, 1) == 0)
      missing.push_back(ordinal);
    else
      printf("host: %u is not one of the host's functions\n", ordinal);
  }
  if (o.ask) TarvokSetPrompter(AskOnConsole, nullptr);
  printf("host: level %d", o.level);
  // The size is printed as the 16-bit value it becomes: 70000 shows as 4464.
  for (const Options::Table &t : o.tables)
    t.present ? printf(", table %d with %d-byte records", t.number, static_cast<int16_t>(t.size))
              : printf(", no table %d", t.number);
  for (uint32_t ordinal : missing) printf(", no %u", ordinal);
  printf("\n");
  // The data folder is optional; without one there is no list to print and no cursor to place.
  if (o.data.empty()) return true;
  // The sample is created first, so that an empty folder can be opened; the open is not tried if
  // that step fails.
  if (TarvokCreateSampleData(o.data.c_str()) < 0 || TarvokOpenDataFolder(o.data.c_str()) != 0) {
    printf("host: cannot open the data folder %s\n", o.data.c_str());
    return false;
  }
  for (int32_t p = 0; !o.cursor.empty() && p < TarvokListCount(); ++p) {
    unsigned char r[TARVOK_SALES_RECORD];
    // Comparing 17 bytes takes in the terminator of a 16-character number, so a number that merely
    // begins with the wanted text does not match.
    if (TarvokReadListRecord(p, r) == 0 && strncmp(reinterpret_cast<char *>(r) + TARVOK_SALES_NUMBER, o.cursor.c_str(), 17) == 0)
      TarvokSetCursor(p);
  }
  PrintList();
  return true;
}

}  // namespace

int main(int argc, char **argv) {
  // Without binary mode the C runtime would turn each newline into a carriage return and newline.
  _setmode(_fileno(stdout), _O_BINARY);  // transcripts compare byte for byte
  Options options;
  if (!ParseOptions(argc, argv, &options)) {
    fputs(kUsage, stderr);
    return 2;
  }
  // The host is configured before the plug-in is loaded, so calls made during loading already meet
  // the chosen level, tables and missing functions.
  if (!SetUpHost(options)) return 1;
  Plugin plugin;
  if (!LoadPlugin(options.plugin.empty() ? BesideProgram("Merokast.dll") : options.plugin, &plugin)) return 1;
  if (options.steps.empty()) {
    // The first form's job: start; explain a refusal; the other entries; stop.
    RunStep("start", plugin);
    // Whether the report is needed depends on the start's result, so these steps run here and just
    // the fixed remainder goes into the list.
    if (lastStartResult != 0) RunStep("report", plugin);
    options.steps = {"e9", "stop"};
  }
  // An unknown step ends the program with status 2, the same as a bad option; the steps before it
  // have already run.
  for (const std::string &step : options.steps)
    if (!RunStep(step, plugin)) return 2;
  printf("done\n");
  return 0;
}
