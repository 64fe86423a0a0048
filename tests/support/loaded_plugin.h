// The plug-in (or its probe build) loaded afresh for one test: Load in SetUp,
// Unload in TearDown, so every test meets a plug-in with nothing bound and no
// flag set.  Also the typed ways in that a host has: the entry points by
// ordinal, and the probe's named exports.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

// A file built beside the running test program (the plug-in, its probe, the
// stand-in host), as a full path.
std::string BuiltFilePath(const char *fileName);
// A full path in the form that the wide Windows calls accept past MAX_PATH.
std::wstring LongPathForm(const std::string &fullPath);

inline constexpr char kPluginFile[] = "Merokast.dll";
inline constexpr char kProbeFile[] = "MerokastProbe.dll";

using Entry30001Routine = int32_t(__stdcall *)(void *hostValue, char *descriptionBuffer);
using Entry30008Routine = int32_t(__stdcall *)(int32_t request);
using Entry30009Routine = void(__cdecl *)();

using ProbeStubRoutine = const void *(__cdecl *)(unsigned ordinal, int occurrence);
using ProbeSlotRoutine = void **(__cdecl *)(unsigned ordinal, int occurrence);
using ProbeCountRoutine = int(__cdecl *)();
using ProbeRowOrdinalRoutine = unsigned(__cdecl *)(int row);
using ProbeHookRoutine = const void *(__cdecl *)();

class LoadedPlugin {
 public:
  LoadedPlugin() = default;
  ~LoadedPlugin() { Unload(); }
  LoadedPlugin(const LoadedPlugin &) = delete;
  LoadedPlugin &operator=(const LoadedPlugin &) = delete;

  // LoadLibrary of the full path; false when it did not load.
  bool Load(const std::string &path);
  // FreeLibrary; true when the module is gone from the process afterwards (a
  // plug-in still mapped would carry its state into the next load).
  bool Unload();

  HMODULE module() const { return module_; }
  const std::string &path() const { return path_; }
  // The module file name as the loader gives it for the loaded plug-in.
  std::string LoaderPath() const;

  Entry30001Routine Entry30001() const { return ByOrdinal<Entry30001Routine>(30001); }
  Entry30008Routine Entry30008() const { return ByOrdinal<Entry30008Routine>(30008); }
  Entry30009Routine Entry30009() const { return ByOrdinal<Entry30009Routine>(30009); }

  // Probe build only: null in the real plug-in.
  ProbeStubRoutine ProbeStub() const { return ByName<ProbeStubRoutine>("ProbeStub"); }
  ProbeSlotRoutine ProbeSlot() const { return ByName<ProbeSlotRoutine>("ProbeSlot"); }
  ProbeCountRoutine ProbeSlotCount() const { return ByName<ProbeCountRoutine>("ProbeSlotCount"); }
  ProbeCountRoutine ProbeBoundSlots() const { return ByName<ProbeCountRoutine>("ProbeBoundSlots"); }
  ProbeRowOrdinalRoutine ProbeRowOrdinal() const { return ByName<ProbeRowOrdinalRoutine>("ProbeRowOrdinal"); }
  ProbeHookRoutine ProbeDelayLoadHook() const { return ByName<ProbeHookRoutine>("ProbeDelayLoadHook"); }

 private:
  template <typename Routine>
  Routine ByOrdinal(int ordinal) const {
    return ProcAs<Routine>(module_ ? GetProcAddress(module_, MAKEINTRESOURCEA(ordinal)) : nullptr);
  }
  template <typename Routine>
  Routine ByName(const char *name) const {
    return ProcAs<Routine>(module_ ? GetProcAddress(module_, name) : nullptr);
  }
  template <typename Routine>
  static Routine ProcAs(FARPROC found) {
    return reinterpret_cast<Routine>(reinterpret_cast<void *>(found));
  }

  HMODULE module_ = nullptr;
  std::string path_;
};
