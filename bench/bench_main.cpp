// The benchmark of the plug-in's host-function binding, side by side with
// what a developer would pick instead, in one run:
//   1. a bound call through the plug-in's call stub against MinGW-w64's
//      import thunk and a plain function-pointer call, in a hot loop and over
//      working sets of 16 to 1,024 functions;
//   2. the first call of each declared host function (its binding) against
//      the standard delay-load helper and one GetProcAddress by ordinal;
//   3. LoadLibrary of Merokast.dll against the same DLL without declarations
//      and against one that imports all 2,607 rows eagerly, and the slots
//      bound right after a load;
//   4. image bytes per declared host function and the mechanism's fixed
//      bytes, against the delay-load helper's;
//   5. host calls and time of the commands, from a child process that runs
//      beside the stand-in host (merokast_bench_commands.exe).
// Prints a table of medians and ratios and whether each target holds.
// Exits with 0 when every target holds, 1 when one does not, 2 when the
// benchmark could not run.
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <delayimp.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "host/calling_forms.h"
#include "bench_rows.h"
#include "pe_image.h"
#include "timing.h"

namespace {

using Loop = void(HOST_FORM_P *)(unsigned rounds);
using Batch = void(HOST_FORM_P *)();
using SetHookRoutine = void *(HOST_FORM_P *)(void *hook);
using ProbeStubRoutine = const uint8_t *(HOST_FORM_P *)(unsigned ordinal, int occurrence);
using ProbeSlotRoutine = void **(HOST_FORM_P *)(unsigned ordinal, int occurrence);
using CountRoutine = int(HOST_FORM_P *)();

constexpr int kWorkingSets[] = {1, 16, 64, 256, 1024};
constexpr int kHotFunctions = 25;     // hot loops, each of another function
constexpr int kSubsets = 15;          // working sets of each size
constexpr int kHotLoopUnroll = 16;
constexpr int kCallSamples = 15;
constexpr int kFirstCallSamples = 101;
constexpr int kLoadSamples = 301;
constexpr double kCallsPerSample = 100000;
constexpr unsigned kSeed = 6;

double ticksPerNs = 1;

double Nanoseconds(uint64_t ticks) { return static_cast<double>(ticks) / ticksPerNs; }

template <typename Routine>
Routine ProcAs(HMODULE module, const char *name) {
  return reinterpret_cast<Routine>(reinterpret_cast<void *>(GetProcAddress(module, name)));
}

std::string ProgramFolder() {
  char path[MAX_PATH];
  DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
  std::string folder(path, length < sizeof path ? length : 0);
  return folder.substr(0, folder.find_last_of("\\/") + 1);
}

[[noreturn]] void Fail(const char *format, ...) {
  va_list args;
  va_start(args, format);
  fprintf(stderr, "merokast_bench: ");
  vfprintf(stderr, format, args);
  fprintf(stderr, "\n");
  va_end(args);
  exit(2);
}

// The verdicts, counted for the closing line.
struct Targets {
  int checked = 0;
  int held = 0;
  const char *Check(bool holds) {
    ++checked;
    held += holds;
    return holds ? "holds" : "FAILS";
  }
} verdicts;

// ---- 1. bound calls ------------------------------------------------------------

// One host function in the three forms of call: through its stub, through its
// import thunk, and through its import address table entry.
struct CallTarget {
  const uint8_t *stub;
  const uint8_t *thunk;
  const void *cell;
};

// Machine code for void HOST_FORM_P (unsigned rounds) that calls its targets once
// each round, in order, written into one of three blocks that begin at the
// same offset in a page.  Where code and tables stand moves the processor's
// branch prediction by several hundredths either way (the same jump through
// another table, or from call sites elsewhere, has been seen 5 to 10% faster
// or slower at 1,024 functions), so every working set is timed with each form
// in each block and the ratios are averaged over those arrangements.
class CallCode {
 public:
  CallCode() {
    base_ = static_cast<uint8_t *>(VirtualAlloc(nullptr, 3 * kBlock, MEM_RESERVE | MEM_COMMIT, PAGE_EXECUTE_READWRITE));
    if (!base_) Fail("no memory for the call sequences");
  }
  // form 0: call rel32 to the stub; 1: call rel32 to the import thunk;
  // 2: call [import address table entry].
  Loop Write(int form, int block, const std::vector<CallTarget> &targets) {
    uint8_t *start = base_ + block * kBlock, *p = start;
    const uint8_t prologue[] = {0x53, 0x8B, 0x5C, 0x24, 0x08};  // push ebx; mov ebx, [esp+8]
    p = Put(p, prologue, sizeof prologue);
    while (reinterpret_cast<uintptr_t>(p) % 16) *p++ = 0x90;
    uint8_t *round = p;
    for (const CallTarget &t : targets) {
      if (form == 2) {  // call [cell]
        const uint8_t op[] = {0xFF, 0x15};
        p = Put(p, op, sizeof op);
        uint32_t cell = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(t.cell));
        p = Put(p, &cell, 4);
      } else {  // call rel32
        const uint8_t *to = form == 0 ? t.stub : t.thunk;
        *p++ = 0xE8;
        int32_t rel = static_cast<int32_t>(to - (p + 4));
        p = Put(p, &rel, 4);
      }
    }
    const uint8_t next[] = {0x4B, 0x0F, 0x85};  // dec ebx; jnz round
    p = Put(p, next, sizeof next);
    int32_t back = static_cast<int32_t>(round - (p + 4));
    p = Put(p, &back, 4);
    const uint8_t epilogue[] = {0x5B, 0xC3};  // pop ebx; ret
    p = Put(p, epilogue, sizeof epilogue);
    if (p > start + kBlock) Fail("call sequence too long");
    FlushInstructionCache(GetCurrentProcess(), start, static_cast<SIZE_T>(p - start));
    return reinterpret_cast<Loop>(start);
  }

 private:
  static constexpr int kBlock = 65536 + 4096;  // 68 KB: the same page offset, other upper bits
  static uint8_t *Put(uint8_t *p, const void *bytes, size_t n) {
    memcpy(p, bytes, n);
    return p + n;
  }
  uint8_t *base_;
};

double NsPerCall(Loop loop, unsigned rounds, double callsPerRound) {
  uint64_t start = Ticks();
  loop(rounds);
  return Nanoseconds(Ticks() - start) / (rounds * callsPerRound);
}

struct FormTimes {
  double ns[3];
  double toThunk, toPointer;
};

// The three forms in turn within each sample, each first in turn; the
// ratios are medians of the ratios within a sample, since the machine's speed
// drifts between samples far more than within one.
FormTimes TimeForms(CallCode &code, int arrangement, const std::vector<CallTarget> &targets) {
  Loop forms[3];
  for (int f = 0; f < 3; ++f) forms[f] = code.Write(f, (f + arrangement) % 3, targets);
  const double callsPerRound = static_cast<double>(targets.size());
  const unsigned rounds = static_cast<unsigned>(kCallsPerSample / callsPerRound);
  for (Loop loop : forms) loop(rounds);  // warm-up
  std::vector<double> samples[3], toThunk, toPointer;
  for (int s = 0; s < kCallSamples; ++s) {
    double ns[3];
    for (int k = 0; k < 3; ++k) {
      int f = (s + k) % 3;
      ns[f] = NsPerCall(forms[f], rounds, callsPerRound);
    }
    for (int f = 0; f < 3; ++f) samples[f].push_back(ns[f]);
    toThunk.push_back(ns[0] / ns[1]);
    toPointer.push_back(ns[0] / ns[2]);
  }
  return {{Median(samples[0]), Median(samples[1]), Median(samples[2])}, Median(toThunk), Median(toPointer)};
}

// A working set in every arrangement of the forms over the blocks: the times'
// medians and the ratios' geometric means.
FormTimes TimeSet(CallCode &code, const std::vector<CallTarget> &targets) {
  std::vector<double> ns[3];
  double logThunk = 0, logPointer = 0;
  for (int arrangement = 0; arrangement < 3; ++arrangement) {
    FormTimes t = TimeForms(code, arrangement, targets);
    for (int f = 0; f < 3; ++f) ns[f].push_back(t.ns[f]);
    logThunk += std::log(t.toThunk) / 3;
    logPointer += std::log(t.toPointer) / 3;
  }
  return {{Median(ns[0]), Median(ns[1]), Median(ns[2])}, std::exp(logThunk), std::exp(logPointer)};
}

// Hot loops of kHotFunctions functions, and kSubsets working sets of each
// size drawn at random (seeded) from the distinct declared ordinals, each
// called in row order; the table gives medians over them.
void MeasureBoundCalls(const std::vector<CallTarget> &all) {
  printf("\n1. A bound host call, per call (ns)       stub  import thunk  pointer   stub/thunk  target"
         "          stub/pointer  stub/thunk of each set\n");
  CallCode code;
  std::mt19937 random(kSeed);
  for (int size : kWorkingSets) {
    std::vector<double> ns[3], toThunk, toPointer;
    const int sets = size == 1 ? kHotFunctions : kSubsets;
    for (int set = 0; set < sets; ++set) {
      std::vector<int> picked(all.size());
      for (size_t i = 0; i < picked.size(); ++i) picked[i] = static_cast<int>(i);
      std::shuffle(picked.begin(), picked.end(), random);
      picked.resize(static_cast<size_t>(size));
      std::sort(picked.begin(), picked.end());
      std::vector<CallTarget> targets;
      for (int repeat = 0; repeat < (size == 1 ? kHotLoopUnroll : 1); ++repeat)
        for (int i : picked) targets.push_back(all[static_cast<size_t>(i)]);
      FormTimes t = TimeSet(code, targets);
      for (int f = 0; f < 3; ++f) ns[f].push_back(t.ns[f]);
      toThunk.push_back(t.toThunk);
      toPointer.push_back(t.toPointer);
    }
    double ratio = Median(toThunk);
    double limit = size == 1 ? 1.02 : 1.05;
    char label[64];
    if (size == 1)
      snprintf(label, sizeof label, "hot loop, one function (%d of them)", sets);
    else
      snprintf(label, sizeof label, "%d functions in turn (%d sets)", size, sets);
    printf("   %-36s %6.2f  %8.2f    %7.2f   %8.3f    <= %.2f %-6s  %8.3f     %.3f-%.3f\n", label, Median(ns[0]),
           Median(ns[1]), Median(ns[2]), ratio, limit, verdicts.Check(ratio <= limit), Median(toPointer),
           *std::min_element(toThunk.begin(), toThunk.end()), *std::max_element(toThunk.begin(), toThunk.end()));
  }
}

// ---- 2. first calls ------------------------------------------------------------

struct FirstCalls {
  std::vector<void **> slots;           // of every row
  std::vector<void *> unboundSlots;     // their values at load: the binders
  void **const *delayCells = nullptr;   // the delay imports' address table entries
  int delayCount = 0;
  std::vector<void *> unboundCells;
  Batch stubBatch = nullptr;
  Batch delayBatch = nullptr;
};

double NsPerLaterCall(FirstCalls &f, bool stubs);

// Restores every slot (or delay import entry) to its state at load, then
// calls each once: per function, the first call.
double NsPerFirstCall(FirstCalls &f, bool stubs) {
  if (stubs)
    for (int r = 0; r < kRowCount; ++r) *f.slots[static_cast<size_t>(r)] = f.unboundSlots[static_cast<size_t>(r)];
  else
    for (int i = 0; i < f.delayCount; ++i) *f.delayCells[i] = f.unboundCells[static_cast<size_t>(i)];
  return NsPerLaterCall(f, stubs);
}

// The same calls once everything is bound: what the sequence costs besides
// the binding (thousands of distinct targets, each called once).
double NsPerLaterCall(FirstCalls &f, bool stubs) {
  uint64_t start = Ticks();
  (stubs ? f.stubBatch : f.delayBatch)();
  return Nanoseconds(Ticks() - start) / (stubs ? kRowCount : f.delayCount);
}

double NsPerGetProcAddress(HMODULE host) {
  uintptr_t sink = 0;
  uint64_t start = Ticks();
  for (int r = 0; r < kRowCount; ++r)
    if (kRowOccurrences[r] == 0) sink ^= reinterpret_cast<uintptr_t>(GetProcAddress(host, MAKEINTRESOURCEA(kRowOrdinals[r])));
  double ns = Nanoseconds(Ticks() - start) / kDistinctOrdinalCount;
  if (!sink) Fail("GetProcAddress found nothing in the benchmark's TARVOK.DLL");
  return ns;
}

struct FirstCallSamples {
  std::vector<double> first, later;
  void Add(double f, double l) {
    first.push_back(f);
    later.push_back(l);
  }
  double First() const { return Median(first); }
  double Later() const { return Median(later); }
  double Binding() const {  // the first call's excess over a later one, sample by sample
    std::vector<double> excess;
    for (size_t i = 0; i < first.size(); ++i) excess.push_back(first[i] - later[i]);
    return Median(excess);
  }
};

void MeasureFirstCalls(FirstCalls &f, HMODULE host, SetHookRoutine setHook) {
  void *hostHook = setHook(nullptr);
  setHook(hostHook);
  FirstCallSamples stubs, helper, hookedHelper;
  std::vector<double> lookup;
  for (int s = -1; s < kFirstCallSamples; ++s) {  // -1: warm-up, not kept
    double b = NsPerFirstCall(f, true), bl = NsPerLaterCall(f, true);
    setHook(nullptr);
    double d = NsPerFirstCall(f, false), dl = NsPerLaterCall(f, false);
    setHook(hostHook);
    double h = NsPerFirstCall(f, false), hl = NsPerLaterCall(f, false);
    double g = NsPerGetProcAddress(host);
    if (s < 0) continue;
    stubs.Add(b, bl);
    helper.Add(d, dl);
    hookedHelper.Add(h, hl);
    lookup.push_back(g);
  }
  double binding = stubs.Binding(), standard = helper.Binding(), hooked = hookedHelper.Binding();
  double g = Median(lookup);
  printf("\n2. First call of a declared host function, per function (ns)\n"
         "                                               first call  later call  binding   binding ratio  target\n");
  printf("   the plug-in's stub, binder and BindHostFunction %7.1f   %7.1f   %7.1f\n", stubs.First(), stubs.Later(),
         binding);
  printf("   __delayLoadHelper2, no notification hook       %7.1f   %7.1f   %7.1f       %6.3f     <= 1.15 %s\n",
         helper.First(), helper.Later(), standard, binding / standard, verdicts.Check(binding / standard <= 1.15));
  printf("   __delayLoadHelper2, the host's hook            %7.1f   %7.1f   %7.1f       %6.3f\n",
         hookedHelper.First(), hookedHelper.Later(), hooked, binding / hooked);
  printf("   one GetProcAddress by ordinal                                         %7.1f       %6.3f     <= 2.00 %s\n",
         g, binding / g, verdicts.Check(binding / g <= 2.0));
}

// ---- 3. loading ----------------------------------------------------------------

struct LoadTimes {
  std::vector<double> load, unload;
};

void LoadOnce(const std::string &path, LoadTimes &times) {
  uint64_t start = Ticks();
  HMODULE module = LoadLibraryA(path.c_str());
  uint64_t loaded = Ticks();
  if (!module) Fail("LoadLibrary %s failed: %lu", path.c_str(), GetLastError());
  FreeLibrary(module);
  uint64_t freed = Ticks();
  times.load.push_back(Nanoseconds(loaded - start) / 1000);
  times.unload.push_back(Nanoseconds(freed - loaded) / 1000);
}

int BoundRightAfterLoad(const std::string &path) {
  HMODULE module = LoadLibraryA(path.c_str());
  if (!module) Fail("LoadLibrary %s failed: %lu", path.c_str(), GetLastError());
  auto bound = ProcAs<CountRoutine>(module, "ProbeBoundSlots");
  auto count = ProcAs<CountRoutine>(module, "ProbeSlotCount");
  if (!bound || !count || count() != kRowCount) Fail("%s has no window into %d slots", path.c_str(), kRowCount);
  int result = bound();
  FreeLibrary(module);
  return result;
}

void MeasureLoading(const std::string &bin, const std::string &bench, int boundInBench) {
  const std::string paths[3] = {bin + "Merokast.dll", bench + "MerokastBare.dll", bench + "MerokastEager.dll"};
  LoadTimes times[3];
  for (const std::string &path : paths) LoadOnce(path, times[0]);  // warm-up
  times[0] = LoadTimes{};
  for (int s = 0; s < kLoadSamples; ++s)
    for (int k = 0; k < 3; ++k) {
      int v = (s + k) % 3;
      LoadOnce(paths[v], times[v]);
    }
  double load[3], unload[3];
  for (int v = 0; v < 3; ++v) {
    load[v] = Median(times[v].load);
    unload[v] = Median(times[v].unload);
  }
  printf("\n3. LoadLibrary, per load (us)                              load  FreeLibrary  load ratio  target\n");
  printf("   Merokast.dll, %d rows declared                      %7.1f    %7.1f     %6.3f     <= 1.03 %s\n",
         kRowCount, load[0], unload[0], load[0] / load[1], verdicts.Check(load[0] / load[1] <= 1.03));
  printf("   the same DLL without declarations (%d rows called)    %7.1f    %7.1f\n", kCalledRowCount, load[1],
         unload[1]);
  printf("   the same with all %d rows in its import table      %7.1f    %7.1f     %6.3f\n", kRowCount, load[2],
         unload[2], load[2] / load[1]);
  int boundInProbe = BoundRightAfterLoad(bin + "MerokastProbe.dll");
  printf("   slots bound right after LoadLibrary: MerokastProbe.dll %d, MerokastBench.dll %d (of %d)  = 0 %s\n",
         boundInProbe, boundInBench, kRowCount, verdicts.Check(boundInProbe == 0 && boundInBench == 0));
}

// ---- 4. image bytes ----------------------------------------------------------------

PeImage ReadOrFail(const std::string &path) {
  PeImage image = ReadPeImage(path);
  if (!image.ok) Fail("cannot read the PE file %s", path.c_str());
  return image;
}

double PerRow(const PeImage &more, const PeImage &fewer, const char *section, int rows) {
  return (static_cast<double>(more.SectionBytes(section)) - fewer.SectionBytes(section)) / rows;
}

// Bytes of a routine of MerokastBench.dll, by a part of its name: its extent
// from the call-frame information, else up to the next symbol.
long Piece(const PeImage &image, const char *part, const char *shown, std::string *list) {
  long bytes = image.RoutineBytes(part);
  if (bytes < 0) bytes = image.SymbolBytes(part);
  char text[96];
  if (bytes < 0)
    snprintf(text, sizeof text, "%s%s inlined", list->empty() ? "" : ", ", shown);
  else
    snprintf(text, sizeof text, "%s%s %ld", list->empty() ? "" : ", ", shown, bytes);
  *list += text;
  return bytes < 0 ? 0 : bytes;
}

void MeasureImageBytes(const std::string &bin, const std::string &bench) {
  PeImage shipped = ReadOrFail(bin + "Merokast.dll");
  PeImage bare = ReadOrFail(bench + "MerokastBare.dll");
  PeImage eager = ReadOrFail(bench + "MerokastEager.dll");
  PeImage delayAll = ReadOrFail(bench + "BenchDelay_all.dll");
  PeImage delayOne = ReadOrFail(bench + "BenchDelay_one.dll");
  PeImage symbols = ReadOrFail(bench + "MerokastBench.dll");

  const int declaredOnly = kRowCount - kCalledRowCount;
  // The emptied-slot bitmap is sized from the table in every build: one bit a row.
  const double bitmapBit = 1.0 / 8;
  double perRow = (static_cast<double>(shipped.ImageBytes()) - bare.ImageBytes()) / declaredOnly + bitmapBit;
  double perRowFile = (static_cast<double>(shipped.fileSize) - bare.fileSize) / declaredOnly;
  printf("\n4. Image bytes                                                                         target\n");
  printf("   per declared host function: %.2f (code %.2f, slots %.2f, ordinals %.2f, relocations %.2f,\n"
         "     emptied-slot bit %.3f); %.2f of file                                          <= 24   %s\n",
         perRow, PerRow(shipped, bare, ".text", declaredOnly), PerRow(shipped, bare, ".data", declaredOnly),
         PerRow(shipped, bare, ".rdata", declaredOnly), PerRow(shipped, bare, ".reloc", declaredOnly), bitmapBit,
         perRowFile, verdicts.Check(perRow <= 24));

  const int delayed = kDistinctOrdinalCount - 1;
  const double callSite = 5;  // each call of the reference code, not part of the import
  double perDelay = (static_cast<double>(delayAll.ImageBytes()) - delayOne.ImageBytes()) / delayed - callSite;
  printf("   per delay import: %.2f (code %.2f, tables %.2f, relocations %.2f)\n", perDelay,
         PerRow(delayAll, delayOne, ".text", delayed) - callSite, PerRow(delayAll, delayOne, ".idata", delayed),
         PerRow(delayAll, delayOne, ".reloc", delayed));
  // ld links no import thunk that nothing calls: the import tables alone.
  printf("   per eager import: %.2f (tables %.2f)\n",
         (static_cast<double>(eager.ImageBytes()) - bare.ImageBytes()) / kRowCount,
         PerRow(eager, bare, ".idata", kRowCount));

  std::string ours;
  long fixed = Piece(symbols, "HostBindTail", "shared binder tail", &ours);
  fixed += Piece(symbols, "EnterHostImport", "EnterHostImport", &ours);
  fixed += Piece(symbols, "BindHostFunction", "BindHostFunction", &ours);
  fixed += Piece(symbols, "AbandonHostCall", "AbandonHostCall", &ours);
  printf("   fixed, the mechanism: %ld (%s)\n"
         "                                                                                 <= 512  %s\n",
         fixed, ours.c_str(), verdicts.Check(fixed <= 512));
  // One abandoned-call record for each abandonment in turn: zeroed static
  // storage, no bytes of the file.
  long records = symbols.SymbolBytes("AbandonedImports");
  printf("     beside it, in .bss: the abandoned-call records %ld (%ld DelayLoadInfo of %u)\n", records,
         records / static_cast<long>(sizeof(DelayLoadInfo)), static_cast<unsigned>(sizeof(DelayLoadInfo)));
  std::string failure;
  long dialog = Piece(symbols, "ReportMissingHostFunction", "ReportMissingHostFunction", &failure);
  dialog += Piece(symbols, "ChooseZeroStub", "ChooseZeroStub", &failure);
  printf("     beside it, for missing functions: %ld (%s)\n", dialog, failure.c_str());
  std::string theirs;
  long helper = Piece(symbols, "__delayLoadHelper2", "__delayLoadHelper2", &theirs);
  helper += Piece(symbols, "__tailMerge_", "tail merge", &theirs);
  const long descriptor = sizeof(ImgDelayDescr);
  printf("   fixed, the standard helper: %ld (%s, descriptor %ld); its object brings %ld more\n",
         helper + descriptor, theirs.c_str(), descriptor,
         symbols.SymbolBytes("__FUnloadDelayLoadedDLL2") + symbols.SymbolBytes("__HrLoadAllImportsForDll"));
}

// ---- 5. commands -------------------------------------------------------------------

// Runs the commands benchmark beside the stand-in host and passes its table on.
bool RunCommandsBenchmark(const std::string &bin) {
  std::string program = bin + "merokast_bench_commands.exe";
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE readEnd, writeEnd;
  if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return false;
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = writeEnd;
  startup.hStdError = writeEnd;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  PROCESS_INFORMATION process{};
  std::string command = "\"" + program + "\"";
  BOOL started = CreateProcessA(program.c_str(), &command[0], nullptr, nullptr, TRUE, 0, nullptr, bin.c_str(),
                                &startup, &process);
  CloseHandle(writeEnd);
  if (!started) {
    CloseHandle(readEnd);
    return false;
  }
  printf("\n");
  fflush(stdout);
  char buffer[4096];
  DWORD got;
  while (ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) && got > 0) fwrite(buffer, 1, got, stdout);
  CloseHandle(readEnd);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 1;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  return status == 0;
}

}  // namespace

int main() {
  setvbuf(stdout, nullptr, _IONBF, 0);
  // Line feeds as written: the table passes through a pipe from the commands
  // part, and text mode would turn each line end into two.
  _setmode(_fileno(stdout), _O_BINARY);
  const std::string bench = ProgramFolder();
  const std::string bin = bench + "..\\";
  std::string pinned = PinThread();
  ticksPerNs = TicksPerNanosecond();

  // The benchmark's host first: every load below binds against it.
  HMODULE host = LoadLibraryA((bench + "TARVOK.DLL").c_str());
  if (!host) Fail("cannot load the benchmark's TARVOK.DLL from %s", bench.c_str());
  HMODULE calls = LoadLibraryA((bench + "MerokastBench.dll").c_str());
  if (!calls) Fail("cannot load MerokastBench.dll: %lu", GetLastError());
  if (GetModuleHandleA("TARVOK.DLL") != host) Fail("another TARVOK.DLL was loaded");
  auto boundSlots = ProcAs<CountRoutine>(calls, "ProbeBoundSlots");
  auto probeStub = ProcAs<ProbeStubRoutine>(calls, "ProbeStub");
  auto probeSlot = ProcAs<ProbeSlotRoutine>(calls, "ProbeSlot");
  auto setHook = ProcAs<SetHookRoutine>(calls, "BenchSetDelayHook");
  auto thunks = ProcAs<const uint8_t *const *>(calls, "BenchThunks");
  FirstCalls first;
  first.stubBatch = ProcAs<Batch>(calls, "BenchFirstCallStubs");
  first.delayBatch = ProcAs<Batch>(calls, "BenchFirstCallDelay");
  first.delayCells = ProcAs<void **const *>(calls, "BenchDelayCells");
  auto delayCount = ProcAs<const int32_t *>(calls, "BenchDelayCellCount");
  if (!boundSlots || !probeStub || !probeSlot || !setHook || !thunks || !first.stubBatch || !first.delayBatch ||
      !first.delayCells || !delayCount)
    Fail("MerokastBench.dll lacks an export");
  const int boundInBench = boundSlots();

  // The generated call sequences name rows by position: check them against
  // the slot table the plug-in's objects built.
  const uint8_t *stubTable = probeStub(kRowOrdinals[0], 0);
  for (int r = 0; r < kRowCount; ++r) {
    if (probeStub(kRowOrdinals[r], kRowOccurrences[r]) != stubTable + 8 * r)
      Fail("row %d (ordinal %u) is not where bench_rows.h puts it", r, kRowOrdinals[r]);
    void **slot = probeSlot(kRowOrdinals[r], kRowOccurrences[r]);
    first.slots.push_back(slot);
    first.unboundSlots.push_back(*slot);
  }
  // Every distinct ordinal in row order: its stub, and its import thunk
  // (jmp [cell]) with the cell.
  std::vector<CallTarget> targets;
  for (int r = 0; r < kRowCount; ++r) {
    if (kRowOccurrences[r]) continue;
    const uint8_t *thunk = thunks[targets.size()];
    if (thunk[0] != 0xFF || thunk[1] != 0x25) Fail("the import thunk of ordinal %u is not jmp [cell]", kRowOrdinals[r]);
    uint32_t cell;
    memcpy(&cell, thunk + 2, sizeof cell);
    targets.push_back({stubTable + 8 * r, thunk, reinterpret_cast<const void *>(static_cast<uintptr_t>(cell))});
  }
  first.delayCount = *delayCount;
  for (int i = 0; i < first.delayCount; ++i) first.unboundCells.push_back(*first.delayCells[i]);

  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  printf("Merokast benchmark: medians of repeated measurements, side by side in one run\n");
  printf("   time-stamp counter %.3f GHz (against QueryPerformanceCounter at %.1f MHz); %s\n", ticksPerNs,
         static_cast<double>(frequency.QuadPart) / 1e6, pinned.c_str());

  first.stubBatch();  // binds every slot, so that the loops meet bound calls
  if (boundSlots() != kRowCount) Fail("only %d of %d slots bound by their first calls", boundSlots(), kRowCount);
  MeasureBoundCalls(targets);
  MeasureFirstCalls(first, host, setHook);
  MeasureLoading(bin, bench, boundInBench);
  MeasureImageBytes(bin, bench);
  bool commands = RunCommandsBenchmark(bin);
  if (!commands) printf("\n5. Commands: merokast_bench_commands.exe did not complete\n");

  printf("\nTargets: %d of %d hold\n", verdicts.held, verdicts.checked);
  if (!commands) return 2;
  return verdicts.held == verdicts.checked ? 0 : 1;
}
