#include "checker/output.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>

namespace checker {

std::wstring Widen(const std::string &text, unsigned codePage) {
  int n = MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(n > 0 ? n : 0, L'\0');
  if (n > 0) MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), &wide[0], n);
  return wide;
}

std::string Utf8(const std::wstring &text) {
  int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(n > 0 ? n : 0, '\0');
  if (n > 0) WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], n, nullptr, nullptr);
  return out;
}

std::string *PrintCapture = nullptr;

// A console shows text in its own code page, which would garble UTF-8: there
// the text goes as UTF-16.  Anywhere else the bytes pass unchanged.
void Print(const std::string &text) {
  if (PrintCapture) {
    *PrintCapture += text;
    return;
  }
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  if (out != INVALID_HANDLE_VALUE && GetConsoleMode(out, &mode)) {
    std::wstring wide = Widen(text);
    DWORD written = 0;
    // What the C runtime holds goes first; a lost line leaves the verdict in
    // the exit status all the same.
    (void)fflush(stdout);
    WriteConsoleW(out, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
    return;
  }
  (void)fwrite(text.data(), 1, text.size(), stdout);
}

void Report::Check(bool ok, const std::string &text) {
  Line(ok ? "ok" : "FAIL", text);
  failed_ += !ok;
}

void Report::Line(const char *label, const std::string &text) {
  std::string line = "  " + std::string(label);
  line.resize(std::max<size_t>(line.size(), 7), ' ');
  Print(line + " " + text + "\n");
}

std::string Hex(uint32_t value, int digits) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (; value || out.empty() || static_cast<int>(out.size()) < digits; value >>= 4)
    out.insert(out.begin(), kDigits[value & 15]);
  return "0x" + out;
}

std::string Number(unsigned long long value) {
  std::string digits = std::to_string(value), out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

}  // namespace checker
