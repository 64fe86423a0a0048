// The calling forms at the host boundary, named once.  Every host declaration
// and every routine the host calls back uses these names, never a keyword.
#pragma once

#if !defined(__i386__) || !defined(_WIN32)
#error "The host boundary exists only on 32-bit Windows on x86."
#endif

// H: stack arguments, the callee removes them.
#define HOST_FORM_H __attribute__((stdcall))
// P: stack arguments, the caller removes them (variadic where the host shows values).
#define HOST_FORM_P __attribute__((cdecl))
// M: the object's address in ECX, the rest as H.
#define HOST_FORM_M __attribute__((thiscall))
// R: the one argument in ECX, nothing on the stack.
#define HOST_FORM_R __attribute__((fastcall))

// Entry points, the table command handler and the dialog callbacks remove
// their own stack arguments.
#define HOST_CALLBACK __attribute__((stdcall))

// A host routine the loader binds through the import table, not a slot.
#define HOST_IMPORTED __declspec(dllimport)

// After a declaration: the routine's symbol is its C name as this target
// spells it, without the suffix of stack bytes that its form would add, so
// that assembly, a .def file or a linker option names it and no byte count is
// typed a second time beside the parameters.
#define HOST_PLAIN_SYMBOL(name) __asm__("_" #name)
