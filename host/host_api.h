// The host functions, declared from host/host_imports.inc.  Each name is the
// call stub of its slot (host/host_stubs.S); the asm label keeps the compiler's
// decoration off so the stub's plain name is what the call reaches.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>

#include "host/calling_forms.h"
#include "host/host_objects.h"

#define HOST_IMPORT(ordinal, name, form, popped, result, params, purpose) \
  extern "C" HOST_FORM_##form result name params __asm__(#name);
#define HOST_RANGE(first, last)
#include "host/host_imports.inc"
#undef HOST_IMPORT
#undef HOST_RANGE
