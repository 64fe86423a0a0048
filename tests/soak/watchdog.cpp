/*
 * Watches a run from two sides: an unhandled-exception filter reports crashes, and a thread polls
 * once a second for a step number that no longer changes. Saw feeds that thread, while OnCrash,
 * which receives no context of its own, finds the object through the static running_; so one
 * watchdog can be served at a time.
 */
#include "watchdog.h"

#include <cstdio>

namespace soak {

Watchdog *Watchdog::running_ = nullptr;

Watchdog::Watchdog(SoakRun &run) : run_(run) {
  running_ = this;
  previousFilter_ = SetUnhandledExceptionFilter(OnCrash);
  thread_ = CreateThread(nullptr, 0, Watch, this, 0, nullptr);
}

Watchdog::~Watchdog() {
  // Watch loops until this event is set, so setting it must come before the endless wait, and the
  // handle may close only once the thread is gone.
  SetEvent(finished_);
  if (thread_) {
    WaitForSingleObject(thread_, INFINITE);
    CloseHandle(thread_);
  }
  CloseHandle(finished_);
  SetUnhandledExceptionFilter(previousFilter_);
  running_ = nullptr;
}

LONG WINAPI Watchdog::OnCrash(EXCEPTION_POINTERS *pointers) {
  if (Watchdog *self = running_) {
    const EXCEPTION_RECORD *record = pointers->ExceptionRecord;
    self->run_.Fail(Format("the host program crashed: %s, %s", Hex(record->ExceptionCode).c_str(),
                           ModuleOf(record->ExceptionAddress).c_str()));
    fprintf(stderr, "%s\n", self->run_.failure().c_str());
    fflush(stderr);
  }
  return EXCEPTION_CONTINUE_SEARCH;
}

// No step takes seconds: one that takes 20 ends the program, with its story.
// The stuck thread may hold the C runtime's locks, so this writes with
// WriteFile and formats without the heap.
DWORD WINAPI Watchdog::Watch(void *context) {
  auto *self = static_cast<Watchdog *>(context);
  long seen = -1;
  int still = 0;
  while (WaitForSingleObject(self->finished_, 1000) == WAIT_TIMEOUT) {
    long now = self->step_;
    // A step first seen gives 0; 20 further waits with the same number reach the limit. Step 0
    // counts as well, before the first Saw.
    still = now == seen ? still + 1 : 0;
    seen = now;
    if (still < 20) continue;
    HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    DWORD written;
    char line[200];
    int n = wsprintfA(line, "soak: seed 0x%08X, step %ld did not end within 20 s; the failure before, if any, and the last steps:\n",
                      self->run_.seed(), now);
    WriteFile(err, line, static_cast<DWORD>(n), &written, nullptr);
    const std::string &failure = self->run_.failure();
    WriteFile(err, failure.data(), static_cast<DWORD>(failure.size()), &written, nullptr);
    for (const std::string &step : self->run_.trace()) {
      WriteFile(err, "\n  ", 3, &written, nullptr);
      WriteFile(err, step.data(), static_cast<DWORD>(step.size()), &written, nullptr);
    }
    WriteFile(err, "\n", 1, &written, nullptr);
    TerminateProcess(GetCurrentProcess(), 3);
  }
  return 0;
}

}  // namespace soak
