/*
 * Turns each byte into printable ASCII, trying the short escapes before the hex form.
 */
#include "escaped.h"

#include <cstdio>

std::string Escaped(const std::string &bytes) {
  std::string out;
  // Unsigned, so that 0xE9 prints as \xE9 and is not sign-extended.
  for (unsigned char c : bytes) {
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out;
}
