// Clocks and statistics of the benchmark: the processor's time-stamp counter,
// calibrated against QueryPerformanceCounter, and medians of samples.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

// Serialised read of the time-stamp counter.
inline uint64_t Ticks() {
  uint32_t low, high;
  __asm__ volatile("lfence\n\trdtsc\n\tlfence" : "=a"(low), "=d"(high) : : "memory");
  return (uint64_t{high} << 32) | low;
}

// Counter ticks per nanosecond, measured over about 200 ms of
// QueryPerformanceCounter.
double TicksPerNanosecond();

// Keeps the thread on the processor it is on now.  Returns what was pinned,
// for the report.
std::string PinThread();

double Median(std::vector<double> samples);
