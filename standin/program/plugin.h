// The plug-in as the host meets it: loaded, its entry points found by
// ordinal, every call into it guarded as a host built with a Windows C++
// compiler guards it, and what each call came to, in words.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "standin_guard.h"

namespace tarvokhost {

struct Outcome {
  DWORD exception = 0;  // 0: the call returned
  StandinFault fault{};
  int32_t result = 0;
};

class Plugin {
 public:
  // False with *error set when the file does not load or lacks 30001.
  bool Load(const std::string &path, std::string *error);

  Outcome Start(std::string *description);  // 30001 with a host value
  Outcome Stop();                           // 30001 with none
  Outcome Entry30008(int32_t request);      // 1: the report; 0: the notice
  // A command of the sales-documents screen, given to table 44's handler.
  static Outcome Command(int32_t command, int32_t subcode);

  // The folder it was loaded from, as the loader gives it (for masking).
  const std::string &folder() const { return folder_; }
  const std::string &fileName() const { return fileName_; }
  bool running() const { return running_; }

 private:
  HMODULE module_ = nullptr;
  void *entry30001_ = nullptr;
  void *entry30008_ = nullptr;
  std::string folder_, fileName_;
  bool running_ = false;
};

// What ended a call, without addresses: "structured exception 0xC06D007F:
// the plug-in's call of host function 52028 (HostMessage) was abandoned".
std::string DescribeException(const Outcome &outcome);

}  // namespace tarvokhost
