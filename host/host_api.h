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

// A missing function's do-nothing substitute is chosen by the row's popped
// bytes (ZeroStubs[popped / 4], up to 56), so they must be what the real
// function removes: what its form and parameters take.
// NOLINTBEGIN(bugprone-macro-parentheses): a type cannot be parenthesised
#define HOST_CHECK_POPPED(name, form, popped, routine)                                                \
  static_assert((popped) % 4 == 0, #name ": the popped bytes are not a multiple of 4");               \
  static_assert((popped) <= 56, #name ": the popped bytes are more than a substitute removes (56)");  \
  static_assert((popped) == HostCalleePops<HostForm::form, routine>(),                                \
                #name ": the popped bytes are not what its form and parameters take");
// NOLINTEND(bugprone-macro-parentheses)
#define HOST_IMPORT(ordinal, name, form, popped, result, params, purpose) HOST_CHECK_POPPED(name, form, popped, result params)
#define HOST_RANGE(first, last)
#include "host/host_imports.inc"
#undef HOST_IMPORT
#undef HOST_RANGE
#undef HOST_CHECK_POPPED
