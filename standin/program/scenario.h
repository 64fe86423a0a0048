// Scenario files: what the host's user does, one command or answer a line.
//
//   # a comment                       (a line of its own)
//   host level 111                    host settings, before the first command
//   host table uwagi absent           (or: host table Tspr 900)
//   host missing 52028,52158
//   cursor FV/2024/0004               commands
//   start | stop | report | notice | fetch | remark | list
//   message yes | no | ok | NUMBER    answers, right after their command, in the
//   dialog1668 again | off | NUMBER   order the questions come
//   dialog350 confirm | cancel
//   dialog1227 all | none | cancel | WZ/2024/0011[,WZ/...]
//   input keep | cancel | text TEXT
//   box abort | retry | ignore        (the real missing-function box)
// Words of the language are read whatever their case; docs/scenarios.md
// has the whole of it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "options.h"

namespace tarvokhost {

enum class AnswerKind { kMessage, kDialog1668, kDialog350, kDialog1227, kInput, kBox };

struct Answer {
  AnswerKind kind;
  int line = 0;
  std::string source;  // the line as written, UTF-8
  int32_t value = 0;   // the button, the switch, 1 confirmed, 13 accepted, IDABORT...
  bool all = false;    // dialog1227 all
  bool cancel = false; // dialog1227 cancel
  std::vector<std::wstring> notes;  // dialog1227: WZ note numbers
  bool replaceText = false;         // input text
  std::string text;                 // Mazovia
};

enum class CommandKind { kStart, kStop, kReport, kNotice, kFetch, kRemark, kCursor, kList };

struct Command {
  CommandKind kind;
  int line = 0;
  std::string source;
  std::wstring document;  // cursor: the document's number
  std::vector<Answer> answers;
};

struct Scenario {
  std::string path;  // as given, for messages
  std::string name;  // the file name alone, for the transcript
  std::vector<Command> commands;
  bool answersBoxes = false;
};

// Reads a scenario; its host lines are added to *host.  False with *error
// set to "FILE:LINE: what is wrong".
bool ParseScenario(const std::string &path, HostSettings *host, Scenario *scenario, std::string *error);

const char *AnswerKindName(AnswerKind kind);

}  // namespace tarvokhost
