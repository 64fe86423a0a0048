/* The stand-in's log of host calls, and its one reader.
 *
 * One entry per host call, in order: the host ordinal, or a negative
 * TARVOK_EVENT_* for what the host did itself (a command it gave, a call of
 * its own table handler, a dialog callback it called, ...).  args[] are the
 * stack arguments as raw 32-bit values; ecx is set for the forms that take
 * the object or argument in ECX (hasEcx).  Texts passed are copied, at most
 * TARVOK_TEXT_LIMIT bytes each.  TARVOK.DLL writes it; the host program and
 * tests read it through standin::ReadLog.
 */
#ifndef STANDIN_LOG_H
#define STANDIN_LOG_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define TARVOK_MAX_ARGS 12
#define TARVOK_TEXT_LIMIT 4096

enum {
  TARVOK_EVENT_COMMAND = -1,         /* the host gave a command to table 44's handler: 11 args */
  TARVOK_EVENT_HOST_HANDLER = -2,    /* the host's own table handler was called: 11 raw args */
  TARVOK_EVENT_DIALOG_CALLBACK = -3, /* args: dialog id, actionCode, eventCode, callback; extra[0] exception */
  TARVOK_EVENT_DIALOG_FIELDS = -4,   /* the host read its dialog's fields: args dialog id, field ids */
  TARVOK_EVENT_GET_PROC_ADDRESS = -5,/* watched import: module, name or ordinal */
  TARVOK_EVENT_MESSAGE_BOX = -6,     /* watched import: owner, text, caption, flags (texts ANSI) */
  TARVOK_EVENT_EXCEPTION = -7,       /* an exception ended a host call into the plug-in: code, address */
  TARVOK_EVENT_NEW_DOCUMENT = -8,    /* the host's fetch created a document: id, lines, notes */
  TARVOK_EVENT_ANSWER = -9,          /* the user answered a host dialog: dialog id, answer */
  TARVOK_EVENT_WRITE_FAILED = -10    /* the host could not write a data file: errno, task (0 remark, 1 fetch);
                                        result text: the file's name */
};

typedef struct TarvokCall {
  int32_t ordinal;
  int32_t argCount;
  uint32_t args[TARVOK_MAX_ARGS];
  int32_t hasEcx;
  uint32_t ecx;
  int32_t hasResult;
  uint32_t result;
  int32_t extraCount; /* values reached through the call, e.g. the va_list value */
  uint32_t extra[4];
  int32_t textCount;
} TarvokCall;

/* A text's role: the argument it was passed in (0..15), that argument after
   the call, or a text the host made. */
#define TARVOK_ROLE_ARG(i) (i)
#define TARVOK_ROLE_AFTER(i) (16 + (i))
#define TARVOK_ROLE_FORMATTED 32 /* HostMessageF: the text as shown */
#define TARVOK_ROLE_RESULT 33    /* text of the returned buffer */
#define TARVOK_ROLE_TITLE 34     /* the template dialog's title */
#define TARVOK_ROLE_NAME 35      /* a function name looked up (30007, GetProcAddress) */

#define TARVOK_TEXT_BYTES 0
#define TARVOK_TEXT_MAZOVIA 1
#define TARVOK_TEXT_ANSI 3 /* the process's ANSI code page (1250 under pl_PL) */

typedef struct TarvokText {
  int32_t role;
  int32_t encoding;
  int32_t length;
  int32_t truncated;
  const char *bytes; /* valid until the log is cleared */
} TarvokText;

int32_t TarvokLogCount(void);
int TarvokLogGet(int32_t index, TarvokCall *call);
int TarvokLogText(int32_t index, int32_t which, TarvokText *text);
/* The first text of an entry with that role, or NULL. */
const char *TarvokLogTextOfRole(int32_t index, int32_t role);
void TarvokLogClear(void);
void TarvokSetRecording(int on);

#ifdef __cplusplus
}

#include <map>
#include <string>
#include <vector>

namespace standin {

/* One entry with its texts: the first text of each role. */
struct LogEntry {
  int32_t index;
  TarvokCall call;
  std::map<int32_t, std::string> texts;
  /* The entry's text of that role, or nullptr. */
  const std::string *Text(int32_t role) const;
};

/* The entries from index `from` on, in order. */
std::vector<LogEntry> ReadLog(int32_t from = 0);

}  // namespace standin
#endif

#endif
