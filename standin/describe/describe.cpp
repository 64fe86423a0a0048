/*
 * Turns entries of the call log, and captured faults, into one-line readable text. DescribeCall
 * fetches an entry, looks up its ordinal in a static catalog, and lets the catalog's form strings
 * decide how each raw 32-bit value is printed. Arguments writes the values and texts inside the
 * parentheses; Trailer adds the remaining texts and extra values after the result. An ordinal
 * without a catalog row is still described, with unnamed hexadecimal arguments. DescribeFault
 * works apart from the log and the catalog.
 */
#include "standin_describe.h"

#include <stdio.h>
#include <string.h>
#include <windows.h>

#include <sstream>
#include <vector>

#include "standin_ordinals.h"
#include "standin_text.h"
#include "tarvok_control.h"

namespace standin {
namespace {

// Host functions come from the shared row macro, and the events are added by hand. In an argument
// list each item is name:kind, separated by spaces, and the kind letter is what Value switches on.
// Extras are names separated by commas. An empty result string means that no result is printed.
constexpr HostFunctionInfo kCatalog[] = {
#define STANDIN_CATALOG_ROW(ordinal, name, form, args, result, extras) {ordinal, #name, form, args, result, extras},
    STANDIN_HOST_FUNCTIONS(STANDIN_CATALOG_ROW)
#undef STANDIN_CATALOG_ROW
    {TARVOK_EVENT_COMMAND, "command", 'E',
     "command:x context:w rowCount:p rows:p opaque1:x table:p listHandleRef:p stream:p listParam:d subcode:w opaque2:x",
     "d", "handler"},
    {TARVOK_EVENT_HOST_HANDLER, "host's own table handler", 'E',
     "command:x context:w rowCount:p rows:p opaque1:x table:p listHandleRef:p stream:p listParam:d subcode:w opaque2:x",
     "d", ""},
    {TARVOK_EVENT_DIALOG_CALLBACK, "dialog callback", 'E', "dialog:d action:c event:w callback:p", "d", "exception"},
    {TARVOK_EVENT_DIALOG_FIELDS, "dialog fields", 'E', "dialog:d", "", ""},
    {TARVOK_EVENT_GET_PROC_ADDRESS, "GetProcAddress", 'E', "module:p name:o", "p", ""},
    {TARVOK_EVENT_MESSAGE_BOX, "MessageBoxA", 'E', "owner:p text:t caption:t flags:x", "d", ""},
    {TARVOK_EVENT_EXCEPTION, "exception", 'E', "code:x address:p ordinal:d", "", ""},
    {TARVOK_EVENT_NEW_DOCUMENT, "new document", 'E', "document:d lines:d notes:d fileIndex:d", "", ""},
    {TARVOK_EVENT_ANSWER, "user's answer", 'E', "dialog:d answer:d", "", ""},
    {TARVOK_EVENT_WRITE_FAILED, "write failed", 'E', "errno:d task:d", "", ""},
};

std::string Hex(uint32_t value) {
  char text[16];
  snprintf(text, sizeof text, "0x%X", value);
  return text;
}

// Shows the low 16 bits and adds the raw value when the upper half carries something. As a number,
// 0xFFFFFFFE is plain sign extension and gives "-2", while 0x1FFFE gives "-2 (raw 0x1FFFE)". As a
// code, 0xFFFFFFFE gives "0xFFFE (raw 0xFFFFFFFE)", because sign extension is not excused there.
std::string Low16(uint32_t value, bool asCode) {
  int16_t low = static_cast<int16_t>(value & 0xFFFF);
  std::string text = asCode ? Hex(value & 0xFFFF) : std::to_string(low);
  if (value >> 16 && !(low < 0 && value >> 16 == 0xFFFF && !asCode)) text += " (raw " + Hex(value) + ")";
  return text;
}

std::string Value(char kind, uint32_t value) {
  switch (kind) {
    case 'd':
      return std::to_string(static_cast<int32_t>(value));
    case 'w':
      return Low16(value, false);
    case 'c':
      return Low16(value, true);
    case 'p':
      return value ? Hex(value) : "NULL";
    default:
      return Hex(value);
  }
}

struct Texts {
  int32_t index;
  int32_t count;

  bool Get(int32_t which, TarvokText *text) const { return TarvokLogText(index, which, text) == 0; }

  // Fills the caller's buffer while searching and returns that same pointer on a match. After a
  // null return the buffer may hold another role's text, so it must not be used.
  const TarvokText *Find(int32_t role, TarvokText *text) const {
    for (int32_t i = 0; i < count; ++i)
      if (Get(i, text) && text->role == role) return text;
    return nullptr;
  }
};

std::string Quote(const TarvokText &text) {
  // The length is taken from the log, not from a terminator, so zero bytes inside the data are
  // kept.
  std::string_view bytes(text.bytes, static_cast<size_t>(text.length));
  std::string body;
  if (text.encoding == TARVOK_TEXT_BYTES) {
    body = "<" + std::to_string(text.length) + " bytes:";
    // Only the first 16 bytes are listed: 20 bytes print as "<20 bytes:", sixteen hex pairs and "
    // ...>".
    for (size_t i = 0; i < bytes.size() && i < 16; ++i) {
      char b[4];
      snprintf(b, sizeof b, " %02X", static_cast<unsigned char>(bytes[i]));
      body += b;
    }
    return body + (bytes.size() > 16 ? " ...>" : ">");
  }
  body = text.encoding == TARVOK_TEXT_ANSI ? AnsiToUtf8(bytes, GetACP(), TextStyle::kInline)
                                           : MazoviaToUtf8(bytes, TextStyle::kInline);
  // The dots stand outside the quotes, so they cannot be taken for part of the text.
  return "\"" + body + (text.truncated ? "\"..." : "\"");
}

// Empty parts are dropped, so an empty list gives no parts and doubled separators do not shift the
// positions that callers index by.
std::vector<std::string> Split(const char *list, char separator) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(list);
  while (std::getline(in, part, separator))
    if (!part.empty()) parts.push_back(part);
  return parts;
}

// Pairs arguments with catalog forms by position. With the form "dialog:d" a value of 350 prints
// as "dialog=350"; arguments past the last form have no name and print in hexadecimal.
std::string Arguments(const HostFunctionInfo *info, const TarvokCall &call, const Texts &texts) {
  std::vector<std::string> argForms = info ? Split(info->args, ' ') : std::vector<std::string>();
  std::string out;
  TarvokText text;
  for (int32_t i = 0; i < call.argCount; ++i) {
    std::string form = static_cast<size_t>(i) < argForms.size() ? argForms[static_cast<size_t>(i)] : "";
    size_t colon = form.find(':');
    std::string name = colon == std::string::npos ? "" : form.substr(0, colon);
    char kind = colon == std::string::npos ? 'x' : form[colon + 1];
    if (i) out += ", ";
    // A logged text replaces the raw value. For an event argument past the named ones, the value
    // becomes the label: 1001 prints as 0x3E9= and then the text. A kind 'o' value below 0x10000
    // without text is an ordinal, so 30007 prints as "#30007".
    bool hasText = texts.Find(TARVOK_ROLE_ARG(i), &text) != nullptr;
    // An event's value without a name of its own, such as a field id, names its text.
    if (name.empty() && hasText && call.ordinal < 0) name = Hex(call.args[i]);
    if (!name.empty()) out += name + "=";
    if (hasText)
      out += Quote(text);
    else if (kind == 'o' && call.args[i] < 0x10000)
      out += "#" + std::to_string(call.args[i]);
    else
      out += Value(kind, call.args[i]);
  }
  return out;
}

std::string RoleName(int32_t role) {
  // Subtracting 16 turns the role back into an argument index, so role 18 reads "arg 2 after". It
  // must agree with the base of TARVOK_ROLE_AFTER.
  if (role >= TARVOK_ROLE_AFTER(0) && role < TARVOK_ROLE_FORMATTED) return "arg " + std::to_string(role - 16) + " after";
  switch (role) {
    case TARVOK_ROLE_FORMATTED:
      return "shown";
    case TARVOK_ROLE_RESULT:
      return "text";
    case TARVOK_ROLE_TITLE:
      return "title";
    case TARVOK_ROLE_NAME:
      return "name";
    default:
      return "text " + std::to_string(role);
  }
}

std::string Trailer(const HostFunctionInfo *info, const TarvokCall &call, const Texts &texts) {
  std::string out;
  TarvokText text;
  for (int32_t i = 0; i < texts.count; ++i) {
    // Lower roles are skipped because argument texts belong to Arguments.
    if (!texts.Get(i, &text) || text.role < TARVOK_ROLE_AFTER(0)) continue;
    out += " | " + RoleName(text.role) + ": " + Quote(text);
  }
  std::vector<std::string> extras = info ? Split(info->extras, ',') : std::vector<std::string>();
  for (int32_t i = 0; i < call.extraCount; ++i) {
    // Extra values beyond the catalog's names are still printed, labelled "value".
    std::string name = static_cast<size_t>(i) < extras.size() ? extras[static_cast<size_t>(i)] : "value";
    out += " | " + name + ": " + Hex(call.extra[i]);
  }
  return out;
}

}  // namespace

// The count is optional. The returned array is static, so callers may keep the pointer but must
// not free it.
const HostFunctionInfo *HostFunctionCatalog(int32_t *count) {
  if (count) *count = static_cast<int32_t>(sizeof kCatalog / sizeof kCatalog[0]);
  return kCatalog;
}

const HostFunctionInfo *FindHostFunction(int32_t ordinal) {
  for (const HostFunctionInfo &info : kCatalog)
    if (info.ordinal == ordinal) return &info;
  return nullptr;
}

std::string DescribeCall(int32_t index) {
  TarvokCall call;
  if (TarvokLogGet(index, &call) != 0) return "(no such log entry)";
  const HostFunctionInfo *info = FindHostFunction(call.ordinal);
  Texts texts{index, call.textCount};
  std::string out;
  // Positive ordinals are host functions and print with their number; the others are events and
  // print as a name in brackets.
  if (call.ordinal > 0)
    out = std::to_string(call.ordinal) + " " + (info ? info->name : "(unknown host function)");
  else
    out = std::string("[") + (info ? info->name : "event") + "]";
  if (call.hasEcx) out += "[ecx=" + Value(call.ordinal == 33197 ? 'd' : 'p', call.ecx) + "]";
  out += "(" + Arguments(info, call, texts) + ")";
  // The kind of a result is known only from the catalog, so an unknown ordinal's result is left
  // out.
  if (call.hasResult && info && info->result[0]) out += " -> " + Value(info->result[0], call.result);
  return out + Trailer(info, call, texts);
}

std::string DescribeFault(const StandinFault &fault) {
  std::string out = Hex(fault.code);
  if (fault.code == STANDIN_DELAY_LOAD_FAILURE) {
    out += " (abandoned host call";
    if (fault.hasDelayLoadInfo) {
      const DelayLoadInfo &d = fault.delayLoad;
      out += std::string(": ") + fault.dllName;
      // The import is either by name or by ordinal, and fImportByName tells which member of the
      // union is valid.
      out += d.dlp.fImportByName ? std::string(" ") + fault.procName : " ordinal " + std::to_string(d.dlp.dwOrdinal);
      out += ", slot " + Hex(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(d.ppfn)));
      out += ", last error " + std::to_string(d.dwLastError);
    }
    return out + ")";
  }
  // For an access violation the first parameter is 0 for a read, 1 for a write and 8 for
  // execution, and the second is the address touched. The count is tested before either is read.
  if (fault.code == EXCEPTION_ACCESS_VIOLATION && fault.parameterCount >= 2)
    out += std::string(" (access violation: ") +
           (fault.parameters[0] == 8 ? "execute" : fault.parameters[0] ? "write" : "read") + " at " +
           Hex(static_cast<uint32_t>(fault.parameters[1])) + ")";
  return out + " at " + Hex(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(fault.address)));
}

}  // namespace standin
