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

// The stack bytes a call of each form leaves for the callee to remove, from
// the parameters of Routine, a plain function type result(parameters).
enum class HostForm { H, P, M, R };

namespace host_forms {

template <typename... Params>
inline constexpr unsigned kStackBytes = (0u + ... + ((sizeof(Params) + 3) / 4 * 4));

template <typename Routine>
struct Parameters;
template <typename Result>
struct Parameters<Result()> {
  static constexpr unsigned kAll = 0, kAfterFirst = 0;
};
template <typename Result, typename First, typename... Rest>
struct Parameters<Result(First, Rest...)> {
  static constexpr unsigned kAll = kStackBytes<First, Rest...>, kAfterFirst = kStackBytes<Rest...>;
};
// The values behind "..." are the caller's to remove.
template <typename Result, typename... Params>
struct Parameters<Result(Params..., ...)> : Parameters<Result(Params...)> {};

}  // namespace host_forms

template <HostForm form, typename Routine>
constexpr unsigned HostCalleePops() {
  using Taken = host_forms::Parameters<Routine>;
  switch (form) {
    case HostForm::H:
      return Taken::kAll;
    case HostForm::P:
      return 0;
    case HostForm::M:  // the object's address goes in ECX
    case HostForm::R:  // the one argument goes in ECX
      return Taken::kAfterFirst;
  }
  return 0;
}
