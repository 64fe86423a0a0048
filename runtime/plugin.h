// The plug-in's own module state, kept from process attach on.
#pragma once

#include <windows.h>

extern HINSTANCE PluginInstance;
extern char PluginPath[300];   // at most 299 characters; empty when the loader gives none
extern HMODULE HostModule;     // null until attach, and when the host module is absent

// Copies the 67 bytes of the description; the caller's buffer must hold them.
char *CopyPluginDescription(char *buffer);

// The attach work.  Runs before the C runtime starts up, so it uses nothing
// but Windows: the runtime's start-up may already consult the delay-load hook.
void PluginLoaderNotify(HINSTANCE instance, DWORD reason);

// Hands the host's exception translator to the C runtime, when it has the setter.
void InstallHostTranslator();
