// The binding seen from a host: the stand-in TARVOK.DLL, a plug-in loaded
// afresh for each test with its GetProcAddress and MessageBoxA imports
// watched, every real message box answered by the test, and calls made
// through the call stub of any declared host function (the probe build).
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "box_answerer.h"
#include "loaded_plugin.h"
#include "raw_call.h"
#include "standin_guard.h"
#include "expected_calls.h"
#include "tarvok_control.h"

namespace standin {
void PrintTo(const ShownBox &box, std::ostream *out);
}

// One call into the plug-in, guarded the way a host guards its calls.
struct GuardedCall {
  DWORD code = 0;          // 0: returned; else the exception that ended it
  bool returned = false;   // control came back to the caller after the call
  RawCallResult raw;
  StandinFault fault{};
};

std::ostream &operator<<(std::ostream &out, const GuardedCall &call);

inline constexpr DWORD kAbandonedCall = 0xC06D007F;

class BindingTest : public ::testing::Test {
 public:
  void SetUp() override;
  void TearDown() override;

  // A fresh host and a fresh plug-in from path (the probe build by default).
  void Reload(const std::string &path);

  // Calls the call stub of a declared host function with the words pushed
  // and ECX as chosen.
  GuardedCall CallHostImport(unsigned ordinal, const std::vector<uint32_t> &words, uint32_t ecx = 0,
                             int occurrence = 0);
  GuardedCall CallRoutine(const void *routine, const std::vector<uint32_t> &words, uint32_t ecx = 0);

  void **Slot(unsigned ordinal, int occurrence = 0) const { return plugin_.ProbeSlot()(ordinal, occurrence); }

  // The plug-in's GetProcAddress calls on the host module, in order: the
  // ordinals it looked up.
  std::vector<unsigned> HostLookups() const;
  int LookupsOf(unsigned ordinal) const;
  // The log entries of calls of one host ordinal that reached the host.
  std::vector<TarvokCall> HostCallsOf(unsigned ordinal) const;

  HMODULE HostModule() const { return GetModuleHandleA("TARVOK.DLL"); }

 protected:
  // What SetUp loads.
  virtual const char *PluginFile() const { return kProbeFile; }

  standin::BoxAnswerer boxes_;
  LoadedPlugin plugin_;
};

// The box that the plug-in shows for a missing host function, as a person
// reads it: caption and text in the bytes that the box holds.
struct ExpectedBox {
  std::string caption;
  std::string text;
};

// The Mazovia bytes handed to the box, mark-up already shown as spaces.
std::string MissingFunctionCaption();
std::string MissingFunctionText(const std::string &modulePath, unsigned ordinal);
// What the host's conversion (Mazovia to Windows-1250) makes of Mazovia bytes.
std::string ToWindows1250(const std::string &mazovia);
// The box as the plug-in shows it: converted but for the module path, or
// unconverted when the host's converter is missing.
ExpectedBox ConvertedBox(const std::string &modulePath, unsigned ordinal);
ExpectedBox UnconvertedBox(const std::string &modulePath, unsigned ordinal);

// Checks the boxes shown against the expected ones, caption and text byte for
// byte; on a mismatch prints both lists.
::testing::AssertionResult BoxesAre(const std::vector<standin::ShownBox> &shown,
                                    const std::vector<ExpectedBox> &expected);
