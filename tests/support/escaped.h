// Bytes as a reader can compare them in a failure message.
#pragma once

#include <string>

// Printable ASCII as it is; line feed, tab, quote and backslash escaped C-style;
// every other byte as \xHH.
std::string Escaped(const std::string &bytes);
