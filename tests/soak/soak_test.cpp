// The hostile-host soak: each test a fixed seed, printed, and enough commands
// that the soak as a whole gives more than 100,000.  A failure names the seed,
// the step and the last steps, and how to run just that sequence again.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "hostile_host.h"

namespace {

constexpr int kCommandsPerSeed = 26000;

void Soak(uint32_t seed, int commands) {
  printf("soak: seed 0x%08X, %d commands\n", seed, commands);
  fflush(stdout);
  SoakOutcome outcome = RunHostileHost(seed, commands);
  printf("soak: seed 0x%08X: %s\n", seed, Describe(outcome.counts).c_str());
  if (!outcome.failure.empty()) {
    ADD_FAILURE() << outcome.failure;
    fflush(stdout);
    fflush(stderr);
    TerminateProcess(GetCurrentProcess(), 1);  // the plug-in may be damaged: no unloading
  }
  EXPECT_GE(outcome.counts.commands, commands);
}

TEST(Soak, HostileHostSeed1) { Soak(0x6D310001, kCommandsPerSeed); }
TEST(Soak, HostileHostSeed2) { Soak(0x6D310002, kCommandsPerSeed); }
TEST(Soak, HostileHostSeed3) { Soak(0x6D310003, kCommandsPerSeed); }
TEST(Soak, HostileHostSeed4) { Soak(0x6D310004, kCommandsPerSeed); }

// MEROKAST_SOAK_SEED (and MEROKAST_SOAK_COMMANDS) replay one sequence, as a
// failure message gives them.
TEST(Soak, ReplaysTheSeedOfTheEnvironment) {
  const char *seed = getenv("MEROKAST_SOAK_SEED");
  if (!seed) GTEST_SKIP() << "MEROKAST_SOAK_SEED is not set";
  const char *commands = getenv("MEROKAST_SOAK_COMMANDS");
  Soak(static_cast<uint32_t>(strtoul(seed, nullptr, 0)), commands ? atoi(commands) : kCommandsPerSeed);
}

}  // namespace
