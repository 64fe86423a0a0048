// The plug-in's entry points: the library's own, and the three the host
// calls by ordinal (entry/merokast.def).  Each keeps its C name as its symbol,
// so the .def and the linker's -e name it without a stack-size suffix.
#pragma once

#include <windows.h>

#include <cstdint>

#include "host/calling_forms.h"

// The library's entry point (the linker's -e): the attach work first, then the
// C runtime's own start-up.
extern "C" BOOL WINAPI PluginDllEntry(HINSTANCE instance, DWORD reason, LPVOID reserved)
    HOST_PLAIN_SYMBOL(PluginDllEntry);

// With a host value: copies the description, if asked, and starts the
// plug-in; 0, or -1 for a start refused.  Without one: stops it.
extern "C" int32_t HOST_CALLBACK Entry30001(void *hostValue, char *descriptionBuffer)
    HOST_PLAIN_SYMBOL(Entry30001);
// Non-zero: the report of disagreeing record sizes; zero: the installation notice.
extern "C" int32_t HOST_CALLBACK Entry30008(int32_t request) HOST_PLAIN_SYMBOL(Entry30008);
extern "C" void HOST_FORM_P Entry30009() HOST_PLAIN_SYMBOL(Entry30009);
