/*
 * Turns a scenario file into a list of commands, each carrying the answers that follow it, and
 * adds the file's host settings to the caller's. ReadLines cuts the file into numbered, trimmed
 * UTF-8 lines; ParseScenario skips blanks and comments and hands the rest to one Parser, in file
 * order. That order matters, because the commands gathered so far decide whether a host line or an
 * answer is still allowed. The first error ends the reading and is reported with its line number.
 */
#include "scenario.h"

#include <windows.h>

#include <cstdio>
#include <map>

#include "data_folder.h"
#include "host_text.h"
#include "tarvok_control.h"

namespace tarvokhost {
namespace {

constexpr size_t kMaxScenarioBytes = 1 << 20;

struct Line {
  int number;
  std::string text;  // without the line break and the surrounding blanks
};

// Blanks here are spaces and tabs only; a string of nothing else becomes empty.
std::string Trim(const std::string &s) {
  size_t begin = s.find_first_not_of(" \t");
  if (begin == std::string::npos) return std::string();
  size_t end = s.find_last_not_of(" \t");
  return s.substr(begin, end - begin + 1);
}

// The first word, and the rest of the line without its leading blanks.
void SplitWord(const std::string &line, std::string *word, std::string *rest) {
  // "host level 111" gives "host" and "level 111"; without a blank the whole line is the word and
  // the rest is empty. The same string may serve as line and rest, as in Dialog1227Answer, because
  // the word is taken first and the new rest is complete before it overwrites the line.
  size_t space = line.find_first_of(" \t");
  *word = line.substr(0, space);
  *rest = space == std::string::npos ? std::string() : Trim(line.substr(space));
}

bool ReadLines(const std::string &name, const std::string &path, std::vector<Line> *lines, std::string *error) {
  FILE *file = fopen(name.c_str(), "rb");
  if (!file) return *error = path + ": cannot read the scenario file", false;
  std::string content;
  char chunk[4096];
  size_t n = 0;
  while ((n = fread(chunk, 1, sizeof chunk, file)) > 0 && content.size() <= kMaxScenarioBytes) content.append(chunk, n);
  fclose(file);
  // Reading stops once the limit is passed, so a huge file is not taken into memory whole. Exactly
  // 1048576 bytes are still accepted.
  if (content.size() > kMaxScenarioBytes) return *error = path + ": more than 1 MiB: not a scenario", false;
  // A byte order mark would otherwise stick to the first word and make it unknown.
  if (content.rfind("\xEF\xBB\xBF", 0) == 0) content.erase(0, 3);
  int number = 0;
  size_t start = 0;
  while (start < content.size()) {
    size_t end = content.find('\n', start);
    if (end == std::string::npos) end = content.size();
    std::string text = content.substr(start, end - start);
    if (!text.empty() && text.back() == '\r') text.pop_back();
    // Blank and comment lines count too, so the numbers in messages agree with those in an editor.
    ++number;
    // With no output buffer this call only validates: it returns 0 for malformed bytes. It also
    // returns 0 for a length of 0, hence the test for an empty line first.
    if (!text.empty() && MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                                             nullptr, 0) == 0)
      return *error = path + ":" + std::to_string(number) + ": the line is not UTF-8 text", false;
    lines->push_back({number, Trim(text)});
    // Steps over the line break. A break at the very end of the file leaves start at the size, so
    // no extra empty line is added.
    start = end + 1;
  }
  return true;
}

// Commands and answers are words of the language, whatever their case.
std::string Lower(std::string text) {
  // Changes ASCII letters only, so the bytes of multi-byte UTF-8 characters pass through
  // untouched.
  for (char &c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// Reads one line per Parse call and keeps the scenario built so far as its state. The line
// handlers return false through Fail, which stores the problem, and Parse alone adds the path and
// line number to it.
class Parser {
 public:
  Parser(const std::string &path, HostSettings *host, Scenario *scenario)
      : path_(path), host_(host), scenario_(scenario) {}

  bool Parse(const Line &line, std::string *error) {
    // Set before any handler runs, since commands and answers copy it as well as the error
    // message.
    line_ = line.number;
    std::string word, rest;
    SplitWord(line.text, &word, &rest);
    word = Lower(word);
    // A word that is neither host nor an answer goes to CommandLine, which also reports unknown
    // words.
    bool ok = word == "host" ? Host(rest) : IsAnswer(word) ? AnswerLine(word, rest, line.text)
                                                            : CommandLine(word, rest, line.text);
    if (!ok) *error = path_ + ":" + std::to_string(line_) + ": " + problem_;
    return ok;
  }

 private:
  bool Fail(const std::string &problem) {
    problem_ = problem;
    return false;
  }

  // Keep this list in step with the chain in AnswerLine: the last branch there takes whatever is
  // left as a box answer, so a word added only here would be read as one.
  static bool IsAnswer(const std::string &word) {
    return word == "message" || word == "dialog1668" || word == "dialog350" || word == "dialog1227" ||
           word == "input" || word == "box";
  }

  bool Host(const std::string &rest) {
    if (!scenario_->commands.empty()) return Fail("host settings come before the first command");
    std::string what, value;
    SplitWord(rest, &what, &value);
    what = Lower(what);
    long n = 0;
    if (what == "level") {
      if (!ParseInteger(value, &n)) return Fail("host level: \"" + value + "\" is not a number");
      host_->level = static_cast<int32_t>(n);
      return true;
    }
    if (what == "table") {
      std::string table, size;
      SplitWord(value, &table, &size);
      TableSetting t{};
      std::string problem;
      if (!ParseTableSetting(table, size, &t, &problem)) return Fail(problem);
      // Appended without looking for an earlier entry for the same table, since the later one
      // wins.
      host_->tables.push_back(t);
      return true;
    }
    if (what == "missing") {
      std::string problem;
      if (!ParseOrdinals(value, &host_->missing, &problem)) return Fail("host missing: " + problem);
      return true;
    }
    return Fail("\"host " + what + "\": the host settings are level, table and missing");
  }

  bool CommandLine(const std::string &word, const std::string &rest, const std::string &source) {
    static const std::map<std::string, CommandKind> kCommands = {
        {"start", CommandKind::kStart},   {"stop", CommandKind::kStop},     {"report", CommandKind::kReport},
        {"notice", CommandKind::kNotice}, {"fetch", CommandKind::kFetch},   {"remark", CommandKind::kRemark},
        {"cursor", CommandKind::kCursor}, {"list", CommandKind::kList},
    };
    auto it = kCommands.find(word);
    if (it == kCommands.end())
      return Fail("unknown command \"" + word +
                  "\" (commands: start, stop, report, notice, fetch, remark, cursor, list; answers: message, "
                  "dialog1668, dialog350, dialog1227, input, box; settings: host)");
    Command command{it->second, line_, source, {}, {}};
    if (command.kind == CommandKind::kCursor) {
      if (rest.empty()) return Fail("cursor: give the document's number, e.g. cursor FV/2024/0004");
      command.document = FromUtf8(rest);
    } else if (!rest.empty()) {
      // Stray words are refused rather than ignored; only cursor takes an argument.
      return Fail(word + " takes nothing after it");
    }
    scenario_->commands.push_back(command);
    return true;
  }

  bool AnswerLine(const std::string &word, const std::string &rest, const std::string &source) {
    if (scenario_->commands.empty()) return Fail("\"" + word + "\" answers a question, but no command comes before it");
    Answer answer{};
    answer.line = line_;
    answer.source = source;
    bool ok = word == "message"      ? MessageAnswer(rest, &answer)
              : word == "dialog1668" ? NoticeAnswer(rest, &answer)
              : word == "dialog350"  ? Dialog350Answer(rest, &answer)
              : word == "dialog1227" ? Dialog1227Answer(rest, &answer)
              : word == "input"      ? InputAnswer(rest, &answer)
                                     : BoxAnswer(rest, &answer);
    if (!ok) return false;
    // One box answer anywhere sets this for the whole scenario, not just for its command.
    if (answer.kind == AnswerKind::kBox) scenario_->answersBoxes = true;
    // Answers belong to the latest command and keep their order in the file, which is the order
    // the questions are expected in.
    scenario_->commands.back().answers.push_back(answer);
    return true;
  }

  bool MessageAnswer(const std::string &given, Answer *a) {
    a->kind = AnswerKind::kMessage;
    std::string rest = Lower(given);
    long n = 0;
    if (rest == "yes" || rest == "ok") {
      a->value = TARVOK_ANSWER_YES;
    } else if (rest == "no") {
      a->value = TARVOK_ANSWER_NO;
    } else if (ParseInteger(rest, &n)) {
      a->value = static_cast<int32_t>(n);
    } else {
      return Fail("message: answer yes, no, ok or a button code such as 0x5001");
    }
    return true;
  }

  bool NoticeAnswer(const std::string &given, Answer *a) {
    a->kind = AnswerKind::kDialog1668;
    std::string rest = Lower(given);
    long n = 0;
    if (rest == "again") {
      a->value = 0;
    } else if (rest == "off") {
      a->value = 1;
    } else if (ParseInteger(rest, &n) && n >= -32768 && n <= 65535) {
      // The range takes both the signed and the unsigned way of writing a 16-bit value: 65535 is
      // stored as -1 and 40000 as -25536.
      a->value = static_cast<int16_t>(n);
    } else {
      return Fail("dialog1668: answer again (the notice comes back), off, or the switch as a number");
    }
    return true;
  }

  bool Dialog350Answer(const std::string &given, Answer *a) {
    a->kind = AnswerKind::kDialog350;
    std::string rest = Lower(given);
    if (rest != "confirm" && rest != "cancel") return Fail("dialog350: answer confirm or cancel");
    a->value = rest == "confirm";
    return true;
  }

  bool Dialog1227Answer(const std::string &rest, Answer *a) {
    a->kind = AnswerKind::kDialog1227;
    a->all = Lower(rest) == "all";
    a->cancel = Lower(rest) == "cancel";
    // For none, both flags stay false and the list stays empty, which is how it is told from the
    // other answers.
    if (a->all || a->cancel || Lower(rest) == "none") return true;
    // Works on the text as written, not the lowered copy, so the note numbers keep their case.
    // Commas become blanks, so "A,B", "A B" and "A, B" all give two notes.
    std::string list = rest;
    for (char &c : list)
      if (c == ',') c = ' ';
    std::string word, more = list;
    while (!more.empty()) {
      SplitWord(more, &word, &more);
      a->notes.push_back(FromUtf8(word));
    }
    if (a->notes.empty()) return Fail("dialog1227: answer all, none, cancel, or the WZ notes' numbers");
    return true;
  }

  bool InputAnswer(const std::string &rest, Answer *a) {
    a->kind = AnswerKind::kInput;
    std::string word, text;
    SplitWord(rest, &word, &text);
    // Only the keyword is lowered; the replacement text keeps its case.
    word = Lower(word);
    if (word == "keep") {
      a->value = TARVOK_TEMPLATE_ACCEPTED;
    } else if (word == "cancel") {
      a->value = 0;
    } else if (word == "text") {
      a->value = TARVOK_TEMPLATE_ACCEPTED;
      // The value is the same as for keep, so this flag is what tells the two apart.
      a->replaceText = true;
      wchar_t missing = 0;
      // On failure, missing holds the character that could not be converted, and the message shows
      // it to the user.
      if (!ToMazovia(FromUtf8(text), &a->text, &missing))
        return Fail("input text: \"" + ToUtf8(std::wstring(1, missing)) + "\" has no letter in the host's code page");
    } else {
      return Fail("input: answer keep, cancel, or text followed by the new text");
    }
    return true;
  }

  bool BoxAnswer(const std::string &given, Answer *a) {
    a->kind = AnswerKind::kBox;
    std::string rest = Lower(given);
    if (rest == "abort") {
      a->value = IDABORT;
    } else if (rest == "retry") {
      a->value = IDRETRY;
    } else if (rest == "ignore") {
      a->value = IDIGNORE;
    } else {
      return Fail("box: answer abort, retry or ignore");
    }
    return true;
  }

  // A reference to the scenario's own path string, which has to outlive the parser.
  const std::string &path_;
  HostSettings *host_;
  Scenario *scenario_;
  int line_ = 0;
  std::string problem_;
};

}  // namespace

const char *AnswerKindName(AnswerKind kind) {
  switch (kind) {
    case AnswerKind::kMessage:
      return "message";
    case AnswerKind::kDialog1668:
      return "dialog1668";
    case AnswerKind::kDialog350:
      return "dialog350";
    case AnswerKind::kDialog1227:
      return "dialog1227";
    case AnswerKind::kInput:
      return "input";
    case AnswerKind::kBox:
      return "box";
  }
  // Reached only by a value outside the enumeration.
  return "?";
}

// Lines before a bad one have already been stored when this returns false, so host and scenario
// are complete only on true.
bool ParseScenario(const std::string &file, HostSettings *host, Scenario *scenario, std::string *error) {
  scenario->path = ShownPath(file);
  const std::string &path = scenario->path;
  size_t slash = path.find_last_of("\\/");
  scenario->name = slash == std::string::npos ? path : path.substr(slash + 1);
  std::vector<Line> lines;
  if (!ReadLines(file, path, &lines, error)) return false;
  Parser parser(path, host, scenario);
  for (const Line &line : lines) {
    // A # further along a line is part of its text, not a comment.
    if (line.text.empty() || line.text[0] == '#') continue;
    if (!parser.Parse(line, error)) return false;
  }
  // A file with nothing but comments and host settings fails here.
  if (scenario->commands.empty()) return *error = path + ": the scenario gives no command", false;
  return true;
}

}  // namespace tarvokhost
