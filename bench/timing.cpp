#include "timing.h"

#include <algorithm>

double TicksPerNanosecond() {
  LARGE_INTEGER frequency, start, now;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&start);
  uint64_t startTicks = Ticks();
  const LONGLONG span = frequency.QuadPart / 5;
  do QueryPerformanceCounter(&now);
  while (now.QuadPart - start.QuadPart < span);
  uint64_t ticks = Ticks() - startTicks;
  double nanoseconds = static_cast<double>(now.QuadPart - start.QuadPart) * 1e9 / static_cast<double>(frequency.QuadPart);
  return static_cast<double>(ticks) / nanoseconds;
}

// Only the processor: Wine takes a thread priority without passing it on to
// the system's scheduler, so a raised priority would be claimed, not had.
std::string PinThread() {
  DWORD processor = GetCurrentProcessorNumber();
  if (processor < 32 && SetThreadAffinityMask(GetCurrentThread(), DWORD_PTR{1} << processor))
    return "thread pinned to processor " + std::to_string(processor);
  return "thread not pinned";
}

double Median(std::vector<double> samples) {
  if (samples.empty()) return 0;
  size_t middle = samples.size() / 2;
  std::nth_element(samples.begin(), samples.begin() + static_cast<ptrdiff_t>(middle), samples.end());
  double upper = samples[middle];
  if (samples.size() % 2) return upper;
  double lower = *std::max_element(samples.begin(), samples.begin() + static_cast<ptrdiff_t>(middle));
  return (lower + upper) / 2;
}
