/*
 * Fills a copy of the format from left to right; surplus values are dropped.
 */
#include "plugin_texts.h"

std::string Filled(const std::string &format, const std::vector<std::string> &values) {
  std::string text = format;
  size_t at = 0;
  for (const std::string &value : values) {
    at = text.find("%s", at);
    if (at == std::string::npos) break;
    text.replace(at, 2, value);
    // Steps past the value, so a %s inside it stays.
    at += value.size();
  }
  return text;
}
