// The host's dialogs 350 and 1227 as far as the plug-in meets them: the
// callbacks it adds, the fields it fills, the codes it is sent.
#include <string.h>

#include <map>

#include "host_state.h"

namespace tarvok {
namespace {

// Keeps the callbacks added for dialogs and the text buffers of four known fields. Opening a
// dialog allocates and prefills its buffers and marks it as running; the callback can then fetch
// them through HostDialogFieldText and change them in place. Closing only removes the running
// mark, so the texts stay readable until the same dialog opens again or ClearDialogs runs.
// TarvokCallDialogHandler goes through that whole sequence in one call.
struct FieldLayout {
  int32_t id;
  int32_t dialogId;
  int32_t size;  // terminator included
};

constexpr FieldLayout kFields[] = {
    {TARVOK_FIELD_NUMBER, 350, TARVOK_FIELD_NUMBER_WIDTH},
    {TARVOK_FIELD_ISSUE_DATE, 350, TARVOK_FIELD_DATE_WIDTH},
    {TARVOK_FIELD_SALE_DATE, 350, TARVOK_FIELD_DATE_WIDTH},
    {TARVOK_FIELD_CUSTOMER, 1227, TARVOK_FIELD_CUSTOMER_WIDTH},
};

struct Field {
  char *buffer = nullptr;
  int32_t size = 0;
};

std::map<int32_t, DialogCallback> handlers;
std::map<int32_t, Field> fields;  // of the last showing of each dialog
std::map<int32_t, bool> absentFields;
std::map<int32_t, std::string> presets;
int32_t runningDialog = 0;

const FieldLayout *FindField(int32_t fieldId) {
  for (const FieldLayout &layout : kFields)
    if (layout.id == fieldId) return &layout;
  return nullptr;
}

// A preset wins even when its text is empty, and NextInvoiceNumber is then not called.
std::string Proposal(int32_t fieldId) {
  auto preset = presets.find(fieldId);
  if (preset != presets.end()) return preset->second;
  switch (fieldId) {
    case TARVOK_FIELD_NUMBER:
      return NextInvoiceNumber();
    case TARVOK_FIELD_ISSUE_DATE:
    case TARVOK_FIELD_SALE_DATE:
      return Settings().workDate;
    default:
      return std::string();
  }
}

// HostRelease ignores pointers it did not hand out, so a field that never got a buffer can be
// passed as well.
void ReleaseField(Field &field) {
  HostRelease(field.buffer);
  field = Field{};
}

}  // namespace

DialogCallback FindDialogHandler(int32_t dialogId) {
  auto it = handlers.find(dialogId);
  return it == handlers.end() ? nullptr : it->second;
}

void ClearDialogs() {
  handlers.clear();
  absentFields.clear();
  presets.clear();
  // Field has no destructor that frees its buffer, so the release must come before the map is
  // cleared.
  for (auto &[id, field] : fields) ReleaseField(field);
  fields.clear();
  runningDialog = 0;
}

void OpenDialog(int32_t dialogId) {
  for (const FieldLayout &layout : kFields) {
    if (layout.dialogId != dialogId) continue;
    Field &field = fields[layout.id];
    // Pointers kept from an earlier showing end here. Releasing first also means that a failed
    // allocation leaves the field empty instead of showing the old text.
    ReleaseField(field);
    field.buffer = static_cast<char *>(HostAllocate(static_cast<size_t>(layout.size)));
    if (!field.buffer) continue;
    field.size = layout.size;
    std::string proposal = Proposal(layout.id);
    // Copies at most size - 1 bytes; the last byte is still zero from HostAllocate and ends the
    // text. With a size of 5, the proposal "123456" is stored as "1234".
    strncpy(field.buffer, proposal.c_str(), static_cast<size_t>(layout.size - 1));
  }
  runningDialog = dialogId;
}

void CloseDialog() { runningDialog = 0; }

std::string ReadField(int32_t fieldId) {
  auto it = fields.find(fieldId);
  if (it == fields.end() || !it->second.buffer) return std::string();
  const Field &field = it->second;
  // The bound holds even if the callback overwrote the terminator: a 5-byte buffer without a zero
  // reads as its first 4 characters.
  return std::string(field.buffer, strnlen(field.buffer, static_cast<size_t>(field.size - 1)));
}

void RecordFields(int32_t dialogId, std::initializer_list<int32_t> fieldIds) {
  Recorder rec(TARVOK_EVENT_DIALOG_FIELDS, {static_cast<uint32_t>(dialogId)});
  // Argument 0 is the dialog id, so the first field's text belongs to argument 1.
  int32_t i = 1;
  for (int32_t id : fieldIds) {
    rec.Arg(static_cast<uint32_t>(id));
    std::string text = ReadField(id);
    rec.Bytes(TARVOK_ROLE_ARG(i++), text.data(), text.size(), TARVOK_TEXT_MAZOVIA);
  }
}

// Returns -1 without a handler and 0 after an exception. A callback may return the same values, so
// a caller that must tell them apart has to look at the handler and at fault. It does not open the
// dialog: unless the caller did, HostDialogFieldText gives the callback null. fault must not be
// null.
int32_t CallDialogHandler(int32_t dialogId, int32_t actionCode, int32_t eventCode, StandinFault *fault) {
  DialogCallback callback = FindDialogHandler(dialogId);
  if (!callback) return -1;
  uint32_t action = Widen16(actionCode);
  uint32_t event = Widen16(eventCode);
  Recorder rec(TARVOK_EVENT_DIALOG_CALLBACK,
               {static_cast<uint32_t>(dialogId), action, event, Raw(reinterpret_cast<void *>(callback))});
  int32_t result = 0;
  DWORD code = CallGuarded([&] { result = callback(static_cast<int32_t>(action), static_cast<int32_t>(event)); },
                           fault);
  rec.Extra(code);
  if (code) {
    Recorder(TARVOK_EVENT_EXCEPTION, {code, Raw(fault->address),
                                      fault->hasDelayLoadInfo ? fault->delayLoad.dlp.dwOrdinal : 0u});
    return 0;
  }
  return static_cast<int32_t>(rec.Finish(static_cast<uint32_t>(result)));
}

}  // namespace tarvok

using namespace tarvok;

extern "C" {

// 52020 H (dialog id, callback) -> non-zero when added
int32_t HOST_FORM_H HostAddDialogHandler(int32_t dialogId, DialogCallback callback) {
  Recorder rec(52020, {static_cast<uint32_t>(dialogId), Raw(reinterpret_cast<void *>(callback))});
  RETURN_IF_FORCED(rec, int32_t);
  // Without a configured result the answer is 1. A configured 0 stores nothing, so a handler added
  // earlier for the same dialog stays; otherwise the new one replaces it.
  auto configured = Settings().dialogHandlerResults.find(dialogId);
  int32_t result = configured == Settings().dialogHandlerResults.end() ? 1 : configured->second;
  if (result) handlers[dialogId] = callback;
  return static_cast<int32_t>(rec.Finish(static_cast<uint32_t>(result)));
}

// 52021 H (dialog id)
int32_t HOST_FORM_H HostRemoveDialogHandler(int32_t dialogId) {
  Recorder rec(52021, {static_cast<uint32_t>(dialogId)});
  RETURN_IF_FORCED(rec, int32_t);
  // erase returns how many entries it removed, so removing the same handler twice gives 1, then 0.
  return static_cast<int32_t>(rec.Finish(handlers.erase(dialogId) ? 1 : 0));
}

// 52033 H (field id) -> the field's text buffer in the running dialog
char *HOST_FORM_H HostDialogFieldText(int32_t fieldId) {
  Recorder rec(52033, {static_cast<uint32_t>(fieldId)});
  RETURN_IF_FORCED(rec, char *);
  const FieldLayout *layout = FindField(fieldId);
  // The layout test must come first, as the next one reads through the pointer. A field counts
  // only while its own dialog runs: asking for TARVOK_FIELD_CUSTOMER while 350 is running gives
  // null.
  if (!layout || layout->dialogId != runningDialog || absentFields[fieldId]) return nullptr;
  char *buffer = fields[fieldId].buffer;
  if (buffer) rec.Bytes(TARVOK_ROLE_RESULT, buffer, strnlen(buffer, static_cast<size_t>(layout->size)), TARVOK_TEXT_MAZOVIA);
  rec.Finish(Raw(buffer));
  return buffer;
}

// 52245 H (code)
int32_t HOST_FORM_H HostSendCode(int32_t code) {
  Recorder rec(52245, {static_cast<uint32_t>(code)});
  RETURN_IF_FORCED(rec, int32_t);
  return static_cast<int32_t>(rec.Finish(0));
}

void *TarvokDialogHandler(int32_t dialogId) { return reinterpret_cast<void *>(FindDialogHandler(dialogId)); }

DWORD TarvokCallDialogHandler(int32_t dialogId, int32_t actionCode, int32_t eventCode, int32_t *result,
                              StandinFault *fault) {
  StandinFault local;
  if (!fault) fault = &local;
  // Cleared before the early return below, so the caller finds no leftover fault when there is no
  // handler.
  memset(fault, 0, sizeof *fault);
  // Checked before OpenDialog, so a call without a handler leaves the fields of the last showing
  // untouched.
  if (!FindDialogHandler(dialogId)) {
    if (result) *result = -1;
    return 0;
  }
  OpenDialog(dialogId);
  int32_t r = CallDialogHandler(dialogId, actionCode, eventCode, fault);
  // Also reached after an exception in the callback, because CallDialogHandler returns 0 then.
  CloseDialog();
  if (result) *result = r;
  return fault->code;
}

// The buffer still belongs to the host and lasts until its dialog opens again or ClearDialogs
// runs. It is null before the first showing.
const char *TarvokDialogField(int32_t fieldId) {
  auto it = fields.find(fieldId);
  return it == fields.end() ? nullptr : it->second.buffer;
}

// Hides the field from HostDialogFieldText only; OpenDialog still allocates and fills it.
void TarvokSetFieldAbsent(int32_t fieldId, int absent) { absentFields[fieldId] = absent != 0; }

// Takes effect at the next OpenDialog, not in buffers already filled. Null brings back the default
// proposal.
void TarvokPresetField(int32_t fieldId, const char *text) {
  if (text)
    presets[fieldId] = text;
  else
    presets.erase(fieldId);
}

}  // extern "C"
