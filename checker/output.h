// The checker's output: UTF-8 text, shown right on a console and kept as
// UTF-8 bytes in a file or pipe.
#pragma once

#include <cstdint>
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

// Text between UTF-8, which the checker keeps, and UTF-16, which Windows'
// wide functions take; a code page other than UTF-8 may be given to Widen.
std::wstring Widen(const std::string &text, unsigned codePage = 65001);
std::string Utf8(const std::wstring &text);

// 115200 as "115,200".
std::string Number(unsigned long long value);
// 0x1A2B, or with digits 0x00001A2B.
std::string Hex(uint32_t value, int digits = 0);

}  // namespace checker
