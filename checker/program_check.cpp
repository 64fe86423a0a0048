/*
 * Judges from the bytes of TARVOK.DLL alone whether the plug-in can load and work in that program.
 * CheckProgram turns the argument into a file name, reads the file whole, parses it and hands the
 * export ordinals to CheckHostExports. That function tests the two ordinals checked by hand first,
 * then the table of called functions, and collects the results in one Report, from which the
 * verdict and exit code follow. The texts for a missing function describe what runtime/binding.cpp
 * does at run time, so a change there must be repeated here.
 */
#include "checker/program_check.h"

#include <algorithm>
#include <vector>

#include "checker/output.h"
#include "checker/pe_file.h"
#include "checker/plugin_check.h"
#include "runtime/binding.h"

namespace checker {
namespace {

// One row of kCalled; both strings are literals, so the pointers stay valid for the whole run.
struct HostFunction {
  unsigned ordinal;
  const char *name;
  const char *purpose;
};

// Every host function the plug-in calls, from the one table of them.
const HostFunction kCalled[] = {
#define HOST_IMPORT(ordinal, name, form, popped, result, params, purpose) {ordinal, #name, purpose},
#define HOST_RANGE(first, last)
#include "host/host_imports.inc"
#undef HOST_IMPORT
#undef HOST_RANGE
};

// The literal is split because a hex escape takes every hex digit after it: joined up, the D would
// become part of \x84.
constexpr char kBox[] =
    "POWA\xC5\xBBNY B\xC5\x81\xC4\x84"
    "D WTYCZKI";  // UTF-8

// The folder's TARVOK.DLL, or the path itself when it names a file.
std::string HostModulePath(const std::string &path) {
  // A path whose attributes cannot be read comes back unchanged, so the failure is reported by the
  // read in CheckProgram.
  DWORD attributes = GetFileAttributesW(Widen(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return path;
  char last = path.empty() ? '/' : path.back();
  bool separator = last == '/' || last == '\\';
  // The separator follows the path's own style: C:\App gives C:\App\TARVOK.DLL, App gives
  // App/TARVOK.DLL, and App/ gets no second one.
  return path + (separator ? "" : path.find('\\') != std::string::npos ? "\\" : "/") + "TARVOK.DLL";
}

// Mirrors ChooseZeroStub: without a substitute the slot stays emptied, so even after Ignore the
// call is abandoned.
std::string Ignored(unsigned ordinal) {
  return HasZeroStub(ordinal)
             ? "Ignore: the call returns 0 (a do-nothing substitute), so the step it serves is skipped"
             : "Ignore: this ordinal has no do-nothing substitute, so the call is abandoned as after Abort";
}

// One called function: ordinal, name and what the plug-in needs it for; for
// a missing one, the box the user meets and what each answer then does.
void ShowHostFunction(const HostFunction &f, bool present, Report &report) {
  report.Check(present, std::to_string(f.ordinal) + " " + f.name + ": " + f.purpose);
  if (present) return;
  Print(std::string("        missing: its first call brings up the \"") + kBox + "\" box (Abort, Retry, Ignore);\n" +
        "        " + Ignored(f.ordinal) + ";\n" +
        "        after Ignore no such box comes again, for any function, until the program restarts;\n"
        "        Abort: the call is abandoned, and so is every later call of it, without a box,\n"
        "        until the program restarts: the command that needs it seems to do nothing\n");
}

// What the plug-in needs from the program's exports, one line each, and the
// verdict.
int CheckHostExports(const PeExports &exports, Report &report) {
  auto exported = [&](unsigned ordinal) {
    // The binary search needs exports.filled in ascending order; unsorted, it could report a
    // present ordinal as missing.
    return std::binary_search(exports.filled.begin(), exports.filled.end(), ordinal);
  };
  bool loads = exported(30005);
  report.Check(loads, std::string("30005 HostTranslateException: bound by Windows when it loads the plug-in") +
                          (loads ? "" : ": missing, so Windows refuses to load Merokast.dll at all"));
  bool hook = exported(30007);
  report.Check(hook, std::string("30007 HostDelayLoadHook: the plug-in's runtime reports through it") +
                         (hook ? "" : ": missing, so the plug-in runs without the program's delay-load hook"));
  size_t missing = 0;
  // The loop goes on after a missing function, so one run lists them all.
  for (const HostFunction &f : kCalled) {
    bool present = exported(f.ordinal);
    ShowHostFunction(f, present, report);
    missing += !present;
  }
  report.Line("info", std::to_string(std::size(kCalled) - missing) + " of the " + std::to_string(std::size(kCalled)) +
                          " program functions the plug-in calls are there");
  // Tested before the general failure count, because the next verdict says that the plug-in loads,
  // which is untrue without 30005.
  if (!loads) {
    Print("Verdict: the plug-in CANNOT LOAD in this program; do not install it: the program needs an update.\n");
    return kDoesNotFit;
  }
  if (report.failed()) {
    Print("Verdict: the program LACKS what the plug-in needs (" + std::to_string(report.failed()) +
          " above); it loads, but what needs them fails as shown: update the program first.\n");
    return kDoesNotFit;
  }
  Print(
      "Verdict: the program has everything the plug-in needs (its interface level 112 and the record sizes are "
      "checked when the plug-in starts).\n");
  return kFits;
}

}  // namespace

int CheckProgram(const std::string &path) {
  std::string module = HostModulePath(path);
  std::vector<unsigned char> bytes;
  if (!ReadWholeFile(module, &bytes)) {
    Print("Program check: " + module + " cannot be read: give the program's TARVOK.DLL or the folder that holds it.\n");
    return kDamaged;
  }
  Print("Program check: " + module + " (read from the file, not loaded)\n");
  PeFile pe;
  PeProblem problem;
  PeExports exports;
  Report report;
  // The exports are read only after a successful parse, so problem describes the first step that
  // failed.
  if (!pe.Parse(std::move(bytes), &problem) || !pe.ReadExports(&exports, &problem)) {
    report.Check(false, "a whole 32-bit Windows DLL (PE32, x86): " + problem.text);
    Print(problem.damaged ? "Verdict: DAMAGED: this TARVOK.DLL cannot be read; check the program's installation.\n"
                          : "Verdict: this is not the program's TARVOK.DLL; give the one in the program's folder.\n");
    // An intact file of the wrong kind gives kDoesNotFit; kDamaged is kept for one that cannot be
    // read.
    return problem.damaged ? kDamaged : kDoesNotFit;
  }
  report.Check(true, "a 32-bit Windows DLL (PE32, x86)");
  return CheckHostExports(exports, report);
}

}  // namespace checker
