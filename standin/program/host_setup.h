// Setting up the stand-in TARVOK.DLL as the host that the command line or a
// scenario asks for, and saying in words which host that is.
#pragma once

#include <string>

#include "options.h"

namespace tarvokhost {

// Resets the stand-in to a fitting host and then applies the settings.
// False with *error set when an ordinal is not one of the host's functions.
bool ApplyHostSettings(const HostSettings &settings, bool guardPages, std::string *error);

// "plug-in interface level 112; record sizes Tspr 980, Tspr_dok 298, uwagi
// 2807; every host function present"
std::string DescribeHost(const HostSettings &settings);

// "52028 (HostMessage)", or the ordinal alone for one the catalogue lacks.
std::string HostFunctionName(uint32_t ordinal);

}  // namespace tarvokhost
