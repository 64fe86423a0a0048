#include "host/host_remarks.h"

#include "host/host_api.h"
#include "host/host_slots.h"

namespace {

EXCEPTION_REGISTRATION_RECORD *TopFrame() {
  EXCEPTION_REGISTRATION_RECORD *top;
  __asm__ volatile("movl %%fs:0, %0" : "=r"(top));
  return top;
}

void SetTopFrame(EXCEPTION_REGISTRATION_RECORD *top) { __asm__ volatile("movl %0, %%fs:0" : : "r"(top) : "memory"); }

}  // namespace

// The destruction is bound before the frame goes in, while a missing
// function's box and an abandoned call can still end the block cleanly:
// inside the host's unwind it only calls.
HostRemarks::HostRemarks(int32_t ownerValue) {
  BindHostImportNow(kHostRowOf_HostRemarksDone);
  frame_.record.Handler = &OnUnwind;
  frame_.self = this;
  frame_.record.Next = TopFrame();
  SetTopFrame(&frame_.record);
  HostRemarksInit(&storage_, ownerValue);
  alive_ = true;
}

HostRemarks::~HostRemarks() {
  SetTopFrame(frame_.record.Next);
  Destroy();
}

void HostRemarks::Load(int32_t documentId) { HostRemarksLoad(&storage_, documentId); }
void HostRemarks::Store(int32_t documentId) { HostRemarksStore(&storage_, documentId); }

EXCEPTION_DISPOSITION NTAPI HostRemarks::OnUnwind(EXCEPTION_RECORD *exception, void *frame, CONTEXT *, void *) {
  if (exception->ExceptionFlags & EXCEPTION_UNWINDING) static_cast<Frame *>(frame)->self->Destroy();
  return ExceptionContinueSearch;
}

void HostRemarks::Destroy() {
  if (!alive_) return;
  alive_ = false;
  HostRemarksDone(&storage_);
}
