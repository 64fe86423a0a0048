// The plug-in's texts as the product has them, for tests to expect: a test
// that typed them again would pass against a copy, not the plug-in.
#pragma once

#include <string>
#include <vector>

#include "runtime/texts.h"

// The format with each %s in turn replaced by the next of the values.
std::string Filled(const std::string &format, const std::vector<std::string> &values);
