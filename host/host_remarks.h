// The host's remarks object, built in storage of ours for the life of one
// block.  It registers a structured-exception frame for its life, so that the
// host's unwind destroys it when an exception passes through (compiled
// destructors do not run then).
#pragma once

#include <windows.h>

#include <cstdint>

#include "host/host_objects.h"

class HostRemarks {
 public:
  explicit HostRemarks(int32_t ownerValue);
  ~HostRemarks();
  HostRemarks(const HostRemarks &) = delete;
  HostRemarks &operator=(const HostRemarks &) = delete;

  void Load(int32_t documentId);
  void Store(int32_t documentId);

 private:
  struct Frame {
    EXCEPTION_REGISTRATION_RECORD record;  // first: the handler receives its address
    HostRemarks *self;
  };

  static EXCEPTION_DISPOSITION NTAPI OnUnwind(EXCEPTION_RECORD *exception, void *frame, CONTEXT *, void *);
  void Destroy();

  Frame frame_;
  bool alive_ = false;
  HostRemarksObject storage_;
};
