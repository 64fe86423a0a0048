// A hostile host for the real plug-in: the stand-in TARVOK.DLL, seeded and
// deterministic, drives Merokast.dll with randomized behaviour (record sizes,
// absent tables, failing reads and opens, texts at and past their fields and
// without a terminator, fields without a buffer, a cursor outside the list,
// missing host functions with random answers, host functions that raise,
// start and stop in any order), with every host buffer ending right before a
// no-access page, and checks after every call into the plug-in that nothing
// the documented behaviour rules out has happened.
#pragma once

#include <cstdint>
#include <string>

struct SoakCounts {
  int commands = 0;          // table commands given
  int entryCalls = 0;        // calls of the entry points
  int dialogCalls = 0;       // dialog callbacks called by the host outside a command
  int loads = 0;             // plug-in loads
  int boxes = 0;             // missing-function boxes answered
  int abandoned = 0;         // host calls abandoned with 0xC06D007F
  int hostExceptions = 0;    // exceptions raised by host functions, passed back to the host
  int confirmedFetches = 0;  // fetches the user confirmed in dialog 350
  int blanked = 0;           // reserved invoices blanked
};

struct SoakOutcome {
  SoakCounts counts;
  std::string failure;  // empty when every check held; else what, where, and the last steps
};

// Gives `commands` table commands, with entry-point and dialog calls between
// them, from the random sequence of `seed`; stops at the first failed check
// and then leaves the plug-in as it is: after a failure the program should end
// without unloading it (TerminateProcess), since a damaged plug-in may hang or
// fault in its detach.  A crash or a step that hangs for 20 s ends the program
// from within, with the failure printed to stderr.
SoakOutcome RunHostileHost(uint32_t seed, int commands);

std::string Describe(const SoakCounts &counts);
