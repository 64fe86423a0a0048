/*
 * Supplies the checker tests with built files as bytes, writes altered copies to disk and runs the
 * checker on either. Each check points the shared PrintCapture at its own verdict for the length
 * of the call, so two checks must not overlap. After changing bytes, SetChecksum brings the header
 * back in line, and LoadsInProbe then shows whether Windows itself accepts the written file.
 */
#include "checker_files.h"

#include <windows.h>

#include <cstdio>

#include "checker/output.h"
#include "checker/pe_file.h"
#include "checker/plugin_check.h"
#include "checker/program_check.h"
#include "loaded_plugin.h"

Bytes BuiltFile(const char *name) {
  Bytes bytes;
  checker::ReadWholeFile(BuiltFilePath(name), &bytes);
  return bytes;
}

bool WriteBytes(const std::string &path, const Bytes &bytes) {
  FILE *file = fopen(path.c_str(), "wb");
  if (!file) return false;
  bool written = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // fclose comes first so that the file is closed even after a short write; its own failure counts
  // too, since buffered bytes may reach the disk only then.
  return fclose(file) == 0 && written;
}

Verdict CheckPlugin(const Bytes &bytes) {
  Verdict verdict{0, ""};
  checker::PrintCapture = &verdict.output;
  verdict.status = checker::CheckPluginBytes("copy.dll", bytes);
  // Must be cleared before returning, as it points into a local.
  checker::PrintCapture = nullptr;
  return verdict;
}

Verdict CheckProgramAt(const std::string &path) {
  Verdict verdict{0, ""};
  checker::PrintCapture = &verdict.output;
  verdict.status = checker::CheckProgram(path);
  checker::PrintCapture = nullptr;
  return verdict;
}

void SetChecksum(Bytes *bytes) {
  checker::PeFile pe;
  checker::PeProblem problem;
  if (!pe.Parse(*bytes, &problem)) return;
  size_t at = pe.checksumOffset();
  uint32_t sum = checker::PeChecksum(*bytes, at);
  // Stored low byte first: 0x00012345 becomes 45 23 01 00.
  for (int i = 0; i < 4; ++i) (*bytes)[at + i] = static_cast<unsigned char>(sum >> (8 * i));
}

bool LoadsInProbe(const std::string &path) {
  std::string command = "\"" + BuiltFilePath("checker_load_probe.exe") + "\" \"" + path + "\"";
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  // CreateProcessA may write to the command line, hence the string's own buffer and not c_str().
  if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
    return false;
  WaitForSingleObject(process.hProcess, INFINITE);
  // Starts as a failure, so an exit code that can't be read counts as not loaded.
  DWORD status = 1;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return status == 0;
}

