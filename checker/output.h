// The checker's output: UTF-8 text, shown right on a console and kept as
// UTF-8 bytes in a file or pipe.
#pragma once

#include <string>

namespace checker {

// Writes UTF-8 text to standard output, or appends it to PrintCapture when
// that is set (the tests read verdicts so).
void Print(const std::string &text);
extern std::string *PrintCapture;

// One line of a check: "  ok    what" or "  FAIL  what: why".
class Report {
 public:
  void Check(bool ok, const std::string &text);
  void Line(const char *label, const std::string &text);
  int failed() const { return failed_; }

 private:
  int failed_ = 0;
};

// 115200 as "115,200".
std::string Number(unsigned long long value);

}  // namespace checker
