// A crash outside every guarded call, or a step that never ends, still tells
// the seed and the last steps: for as long as it lives, the watchdog prints
// the run's story to stderr on either.
#pragma once

#include <windows.h>

#include "soak_run.h"

namespace soak {

class Watchdog {
 public:
  explicit Watchdog(SoakRun &run);
  ~Watchdog();
  Watchdog(const Watchdog &) = delete;
  Watchdog &operator=(const Watchdog &) = delete;

  // The step now running; one that stays for 20 s ends the program.
  void Saw(long step) { step_ = step; }

 private:
  static LONG WINAPI OnCrash(EXCEPTION_POINTERS *pointers);
  static DWORD WINAPI Watch(void *self);

  SoakRun &run_;
  volatile long step_ = 0;
  HANDLE finished_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);  // set when the run ends
  HANDLE thread_ = nullptr;
  LPTOP_LEVEL_EXCEPTION_FILTER previousFilter_ = nullptr;
  static Watchdog *running_;
};

}  // namespace soak
