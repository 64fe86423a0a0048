// Host functions of the host's user interface: level, tables, messages,
// dialogs, texts, the profile store, the exception translator and the
// delay-load hook.  Each records its call first; a forced result replaces
// its work.
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include "host_state.h"
#include "host_texts.h"
#include "standin_text.h"

using namespace tarvok;

namespace {

// The conversions of a printf format, in order: 's' for a text, 'w' for a
// value in two slots, 'v' for any other 32-bit value.
std::string FormatSlots(const char *format) {
  std::string slots;
  for (const char *p = format; p && *p && slots.size() < 8; ++p) {
    if (*p != '%') continue;
    if (*++p == '%') continue;
    while (*p && strchr("-+ #0123456789.*hlLqjzt", *p)) {
      if (*p == '*') slots += 'v';
      ++p;
    }
    if (!*p) break;
    slots += *p == 's' ? 's' : strchr("eEfFgGaA", *p) ? 'w' : 'v';
  }
  return slots;
}

// How far the plug-in may write into text: to the end of the host buffer
// it lies in, or no further than it already reaches.
size_t EditLimit(const char *text) {
  for (int32_t number : {TARVOK_TABLE_REMARKS, TARVOK_TABLE_SALES, TARVOK_TABLE_LINES}) {
    TableSlot *slot = FindTable(number);
    const char *begin = slot ? reinterpret_cast<const char *>(slot->object->recordBuffer) : nullptr;
    if (begin && text >= begin && text < begin + slot->bufferSize)
      return static_cast<size_t>(begin + slot->bufferSize - text);
  }
  return strlen(text) + 1;
}

void CopyBounded(char *to, size_t size, const std::string &from) {
  if (size == 0) return;
  size_t n = from.size() < size - 1 ? from.size() : size - 1;
  memcpy(to, from.data(), n);
  to[n] = '\0';
}

int32_t AskMessage(const char *caption, const char *text, uint32_t flags) {
  TarvokQuestion q{};
  q.kind = TARVOK_ASK_MESSAGE;
  q.caption = caption;
  q.text = text;
  q.flags = flags;
  return AskUser(q);
}

}  // namespace

extern "C" {

// 51594 H () -> the plug-in interface level
int32_t HOST_FORM_H HostInterfaceVersion() {
  Recorder rec(51594, {});
  RETURN_IF_FORCED(rec, int32_t);
  return static_cast<int32_t>(rec.Finish(static_cast<uint32_t>(Settings().level)));
}

// 52256 H (table number) -> table object or NULL
HostTable *HOST_FORM_H HostGetTable(int32_t number) {
  Recorder rec(52256, {static_cast<uint32_t>(number)});
  RETURN_IF_FORCED(rec, HostTable *);
  TableSlot *slot = FindTable(number);
  HostTable *table = slot && slot->present ? slot->object : nullptr;
  rec.Finish(Raw(table));
  return table;
}

// 52030 H (text)
int32_t HOST_FORM_H HostShowError(const char *text) {
  Recorder rec(52030, {Raw(text)});
  rec.Text(TARVOK_ROLE_ARG(0), text);
  RETURN_IF_FORCED(rec, int32_t);
  TarvokQuestion q{};
  q.kind = TARVOK_TELL_ERROR;
  q.caption = kErrorTitle;
  q.text = text;
  bool asked = false;
  AskPrompter(q, &asked);
  return static_cast<int32_t>(rec.Finish(0));
}

// 52028 H (caption, text, flags) -> 16-bit answer, 0x5001 yes
int32_t HOST_FORM_H HostMessage(const char *caption, const char *text, uint32_t flags) {
  Recorder rec(52028, {Raw(caption), Raw(text), flags});
  rec.Text(TARVOK_ROLE_ARG(0), caption);
  rec.Text(TARVOK_ROLE_ARG(1), text);
  RETURN_IF_FORCED(rec, int32_t);
  return static_cast<int32_t>(rec.Finish(Widen16(AskMessage(caption, text, flags))));
}

// 52029 P (caption, format, flags, values...) -> 16-bit answer
int32_t HOST_FORM_P HostMessageF(const char *caption, const char *format, uint32_t flags, ...) {
  Recorder rec(52029, {Raw(caption), Raw(format), flags});
  rec.Text(TARVOK_ROLE_ARG(0), caption);
  rec.Text(TARVOK_ROLE_ARG(1), format);
  va_list values;
  va_start(values, flags);
  va_list scan;
  va_copy(scan, values);
  int32_t arg = 3;
  for (char slot : FormatSlots(format)) {
    uint32_t value = va_arg(scan, uint32_t);
    rec.Arg(value);
    if (slot == 's') rec.Text(TARVOK_ROLE_ARG(arg), reinterpret_cast<const char *>(value));
    if (slot == 'w') rec.Arg(va_arg(scan, uint32_t));
    arg += slot == 'w' ? 2 : 1;
  }
  va_end(scan);
  if (rec.forced()) {
    va_end(values);
    return static_cast<int32_t>(rec.Finish(*rec.forced()));
  }
  char text[TARVOK_TEXT_LIMIT];
  vsnprintf(text, sizeof text, format ? format : "", values);
  va_end(values);
  rec.Text(TARVOK_ROLE_FORMATTED, text);
  return static_cast<int32_t>(rec.Finish(Widen16(AskMessage(caption, text, flags))));
}

// 52158 H (destination, source, from code, to code): 1 Mazovia -> 3 Windows-1250,
// in place when destination is source; the text never grows.
int32_t HOST_FORM_H HostConvertText(char *destination, const char *source, int32_t from, int32_t to) {
  Recorder rec(52158, {Raw(destination), Raw(source), static_cast<uint32_t>(from), static_cast<uint32_t>(to)});
  rec.Text(TARVOK_ROLE_ARG(1), source);
  RETURN_IF_FORCED(rec, int32_t);
  if (!destination || !source) return static_cast<int32_t>(rec.Finish(0));
  size_t length = strlen(source);
  if (destination != source) memmove(destination, source, length + 1);
  bool known = LowSigned16(static_cast<uint32_t>(from)) == 1 && LowSigned16(static_cast<uint32_t>(to)) == 3;
  if (known) standin::MazoviaToWindows1250(destination, length);
  rec.Text(TARVOK_ROLE_AFTER(0), destination, known ? TARVOK_TEXT_ANSI : TARVOK_TEXT_MAZOVIA);
  return static_cast<int32_t>(rec.Finish(known ? 1 : 0));
}

// 52023 P (1668, address of the 16-bit switch, NULL, text): the installation
// notice; the user may change the switch.
int32_t HOST_FORM_P HostRunDialog(int32_t dialogId, int16_t *switchValue, void *reserved, const char *text) {
  Recorder rec(52023, {static_cast<uint32_t>(dialogId), Raw(switchValue), Raw(reserved), Raw(text)});
  rec.Text(TARVOK_ROLE_ARG(3), text);
  RETURN_IF_FORCED(rec, int32_t);
  if (LowSigned16(static_cast<uint32_t>(dialogId)) != 1668 || !switchValue) return static_cast<int32_t>(rec.Finish(0));
  TarvokQuestion q{};
  q.kind = TARVOK_ASK_NOTICE;
  q.caption = kNoticeTitle;
  q.text = text;
  q.switchValue = *switchValue;
  rec.Extra(static_cast<uint32_t>(static_cast<uint16_t>(q.switchValue)));
  if (auto answer = NextNoticeAnswer()) {
    q.switchValue = *answer;
  } else {
    bool asked = false;
    AskPrompter(q, &asked);
  }
  *switchValue = q.switchValue;  // 16 bits, no wider
  rec.Extra(static_cast<uint32_t>(static_cast<uint16_t>(q.switchValue)));
  return static_cast<int32_t>(rec.Finish(1));
}

// 52026 P (template, field id, text, 0) -> 16-bit result, 13 accepted; the
// text is edited in place, no further than the buffer it lies in.
int32_t HOST_FORM_P HostTemplateDialog(const uint8_t *dialogTemplate, int32_t fieldId, char *text, int32_t reserved) {
  Recorder rec(52026, {Raw(dialogTemplate), static_cast<uint32_t>(fieldId), Raw(text), static_cast<uint32_t>(reserved)});
  const char *title = nullptr;
  if (dialogTemplate) {
    uint32_t length = 0;
    memcpy(&length, dialogTemplate, sizeof length);
    size_t size = length + 4 < 1024 ? length + 4 : 1024;
    rec.Bytes(TARVOK_ROLE_ARG(0), dialogTemplate, size);
    if (size > 28) {
      title = reinterpret_cast<const char *>(dialogTemplate + 28);
      rec.Bytes(TARVOK_ROLE_TITLE, title, strnlen(title, size - 28), TARVOK_TEXT_MAZOVIA);
    }
  }
  // A remark may fill its field to the record's end without a terminator:
  // the text is read no further than the buffer it lies in.
  size_t limit = text ? EditLimit(text) : 0;
  if (text) rec.Bytes(TARVOK_ROLE_ARG(2), text, strnlen(text, limit), TARVOK_TEXT_MAZOVIA);
  RETURN_IF_FORCED(rec, int32_t);
  if (!text) return static_cast<int32_t>(rec.Finish(Widen16(0)));
  int32_t result = TARVOK_TEMPLATE_ACCEPTED;
  if (auto answer = NextTemplateAnswer()) {
    result = answer->result;
    if (answer->replaceText) CopyBounded(text, limit, answer->text);
  } else {
    TarvokQuestion q{};
    q.kind = TARVOK_ASK_TEMPLATE;
    q.caption = title;
    q.edit = text;
    q.editSize = static_cast<int32_t>(limit);
    bool asked = false;
    int32_t prompted = AskPrompter(q, &asked);
    if (asked) result = prompted;
  }
  rec.Bytes(TARVOK_ROLE_AFTER(2), text, strnlen(text, limit), TARVOK_TEXT_MAZOVIA);
  return static_cast<int32_t>(rec.Finish(Widen16(result)));
}

// 33197 R (-5 in ECX): draw the list again
int32_t HOST_FORM_R HostRefresh(int32_t code) {
  Recorder rec(33197, {});
  rec.Ecx(static_cast<uint32_t>(code));
  RETURN_IF_FORCED(rec, int32_t);
  ++Screen().refreshes;
  TarvokQuestion q{};
  q.kind = TARVOK_TELL_REFRESH;
  bool asked = false;
  AskPrompter(q, &asked);
  return static_cast<int32_t>(rec.Finish(0));
}

// 30005 the structured-exception translator.  Only msvcrt's C++ frame
// handler calls it, for frames of that runtime; the stand-in records it and
// lets the exception go on.
void HOST_FORM_P HostTranslateException(unsigned int code, EXCEPTION_POINTERS *pointers) {
  Recorder rec(30005, {code, Raw(pointers)});
  if (pointers && pointers->ExceptionRecord) rec.Extra(Raw(pointers->ExceptionRecord->ExceptionAddress));
}

// 30007 the delay-load notification hook: 0 lets the helper go on by itself.
FARPROC HOST_FORM_H HostDelayLoadHook(unsigned notification, DelayLoadInfo *info) {
  Recorder rec(30007, {notification, Raw(info)});
  if (info) {
    rec.Text(TARVOK_ROLE_ARG(1), info->szDll, TARVOK_TEXT_ANSI);
    if (info->dlp.fImportByName)
      rec.Text(TARVOK_ROLE_NAME, info->dlp.szProcName, TARVOK_TEXT_ANSI);
    else
      rec.Extra(info->dlp.dwOrdinal);
  }
  RETURN_IF_FORCED(rec, FARPROC);
  rec.Finish(0);
  return nullptr;
}

}  // extern "C"
