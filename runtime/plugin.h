// The plug-in's own module state, kept from process attach on.
#pragma once

#include <windows.h>

extern HINSTANCE PluginInstance;
extern char PluginPath[300];   // at most 299 characters; empty when the loader gives none
extern HMODULE HostModule;     // null until attach, and when the host module is absent

// Copies the 67 bytes of the description; the caller's buffer must hold them.
char *CopyPluginDescription(char *buffer);
