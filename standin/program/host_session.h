// One host session, the same for the interactive screen and the scenarios:
// the data folder chosen and locked against a second host program, the
// stand-in set up as the host asked, its sales file opened and the plug-in
// loaded.  Closing (or destroying) it undoes all of that in reverse.
#pragma once

#include <windows.h>

#include <string>

#include "data_folder.h"
#include "options.h"
#include "plugin.h"

namespace tarvokhost {

class HostSession {
 public:
  HostSession() = default;
  ~HostSession() { Close(); }
  HostSession(const HostSession &) = delete;
  HostSession &operator=(const HostSession &) = delete;

  // Without --data or --new-data the session works on fallback.  With
  // onCopy an existing folder is worked on in a copy that Commit puts back,
  // so that a run that stops half-way leaves the folder as it was.
  // 0, or the exit status with *error set (1 the data or the plug-in, 2 the
  // host settings).
  int Open(const Options &options, const HostSettings &host, DataChoice fallback, bool onCopy, std::string *error);
  // Puts a copy's changes back into the folder given; false with *error set.
  bool Commit(std::string *error);
  void Close();

  Plugin &plugin() { return plugin_; }
  // The folder the host works on (the copy, when there is one).
  const DataFolder &folder() const { return work_; }
  // The folder as the user named it.
  const std::string &given() const { return given_.path; }

 private:
  bool Lock(std::string *error);

  DataFolder given_, work_;
  Plugin plugin_;
  HANDLE lock_ = INVALID_HANDLE_VALUE;
  bool opened_ = false;
};

// Ctrl-C (or Ctrl-Break, a closed console) ends the open session whatever
// the program is doing: its temporary folders go, its lock is freed, and
// the process ends with 130.  A program that can end more gently sets
// gentle: it is asked first and returns true when it has seen to it.
void SetInterruptHandler(bool (*gentle)(void *context), void *context);

// What a call into the plug-in came to: "returned 0", "ended by ...".
std::wstring Result(const Outcome &outcome);

}  // namespace tarvokhost
