/* Control API of the stand-in TARVOK.DLL, for the host program and tests.
 *
 * The stand-in exports the host functions by ordinal only (tarvok.def); the
 * functions below are its exports by name.  They set up which host the
 * plug-in meets, script the answers of the host's user, read back every host
 * call the plug-in made, and run a small sales-documents screen on real files.
 *
 * Setting up
 *   TarvokReset() gives a fitting host: interface level 112, tables 44 (Tspr,
 *   980-byte records), 45 (Tspr_dok, 298) and 62 (uwagi, 2807), every host
 *   function present, the host's own command handler in table 44, no dialog
 *   handlers, an empty log, no scripted answers, no prompter, no forced
 *   results.  The data folder stays open; the guard-page mode stays as set.
 *   Configure before the plug-in starts: a table's object stays the same
 *   object while the plug-in runs, only its record size and buffer change.
 *
 * Missing host functions
 *   TarvokSetMissing(ordinal, 1) empties that ordinal's export entry, so that
 *   GetProcAddress(TARVOK, ordinal) returns NULL from then on; 0 restores it.
 *
 * Answers of the host's user
 *   Each kind of question takes the next queued answer; with none queued it
 *   asks the prompter, if one is installed; otherwise it takes the default:
 *   HostMessage/HostMessageF 0x5001 (the first button), the template dialog 13
 *   with the text unchanged, dialog 1668 leaves the switch as it is, dialog
 *   350 confirmed, dialog 1227 chooses every free WZ note of the customer.
 *
 * The log
 *   standin_log.h: what is recorded of each host call, and its one reader.
 *
 * Codes, offsets and field widths
 *   tarvok_layout.h, with the accessors of records and table objects.
 *
 * Texts are Mazovia bytes unless a text's encoding says otherwise.
 * Everything runs on the thread that drives the plug-in; nothing is locked.
 */
#ifndef TARVOK_CONTROL_H
#define TARVOK_CONTROL_H

#include <stdint.h>
#include <windows.h>

#include "standin_guard.h"
#include "standin_log.h"
#include "tarvok_layout.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- setting up ---------------------------------------------------------- */

void TarvokReset(void);
void TarvokSetInterfaceLevel(int32_t level);
/* number 44, 45 or 62; recordSize is stored as the host's signed 16-bit value
   (0xFFFF reads as -1).  Returns 0, or -1 for another table number. */
int TarvokSetTable(int32_t number, int present, int32_t recordSize);
/* Returns 0, or -1 when the ordinal is not one of the host's exports. */
int TarvokSetMissing(uint32_t ordinal, int missing);
int TarvokIsMissing(uint32_t ordinal);
/* From now on every buffer the host hands out ends right before a
   PAGE_NOACCESS page.  Applies to buffers made afterwards: call it before
   TarvokReset, which makes the table buffers again. */
void TarvokSetGuardPages(int on);
/* One buffer of `size` bytes ending right before a PAGE_NOACCESS page, made
   as the guard-page mode makes the host's own, whatever the mode: for a
   caller that hands the plug-in a buffer of its own as a host would.  NULL
   when memory runs out; TarvokReset leaves it; TarvokReleaseGuarded frees it. */
void *TarvokAllocateGuarded(size_t size);
void TarvokReleaseGuarded(void *buffer);
/* The upper 16 bits of every 16-bit value the host passes or returns in a
   32-bit slot (codes, context, subcode, 16-bit results).  Default 0. */
void TarvokSetUpperHalf(uint16_t bits);
/* The result of the host's own table command handler (default 0). */
void TarvokSetHandlerResult(int32_t result);
/* What HostAddDialogHandler returns for a dialog id (default 1); with 0 the
   handler is not kept. */
void TarvokSetDialogHandlerResult(int32_t dialogId, int32_t result);
/* HostDialogFieldText returns NULL for this field (absent 1) or its buffer. */
void TarvokSetFieldAbsent(int32_t fieldId, int absent);
/* What the host proposes in a field when its dialog opens (NULL: its default). */
void TarvokPresetField(int32_t fieldId, const char *text);
/* HostLineFileName: write an empty name; hand back another lines table. */
void TarvokSetEmptyLineFileName(int on);
void TarvokSetLinesTableSwap(int on);
/* HostPrepareTable of a lines table gives it a new record buffer and frees
   the old one, as a host may; its entry then holds the old buffer and the
   new one as extra values. */
void TarvokSetPrepareMovesLinesBuffer(int on);
/* The nth later call of ordinal (0 = the next one; -1 = every call) does none
   of its work and returns value.  Cleared by TarvokReset. */
void TarvokForceResult(uint32_t ordinal, int32_t nth, uint32_t value);
/* The nth later call of ordinal (0 = the next one; -1 = every call) raises
   the structured exception code as soon as it is logged, the way a host
   function that fails inside ends: its entry holds the stack arguments but
   no ECX and no result.  Cleared by TarvokReset. */
void TarvokRaiseInCall(uint32_t ordinal, int32_t nth, uint32_t code);
/* The nth later read of HostProfileValue (0 = the next; -1 = every read) fills
   the variable as usual and then answers result, all 32 bits as given. */
void TarvokSetProfileReadAnswer(int32_t nth, uint32_t result);

/* ---- the user's answers -------------------------------------------------- */

enum {
  TARVOK_ASK_MESSAGE = 1,    /* caption, text, flags -> the button (0x5001 yes) */
  TARVOK_ASK_TEMPLATE = 2,   /* caption = title; edit[editSize] edited in place -> 13 accepted */
  TARVOK_ASK_NOTICE = 3,     /* dialog 1668: text; switchValue in and out */
  TARVOK_ASK_DIALOG350 = 4,  /* fields[0..2] = 0x410B, 0x410E, 0x410F -> non-zero confirms */
  TARVOK_ASK_DIALOG1227 = 5, /* fields[0] = 0x4103; candidates -> fill chosen, return the count */
  TARVOK_TELL_ERROR = 6,     /* HostShowError: text; the answer is ignored */
  TARVOK_TELL_REFRESH = 7    /* HostRefresh: the list is to be drawn again */
};

typedef struct TarvokQuestion {
  int32_t kind;
  const char *caption;
  const char *text;
  uint32_t flags;
  char *edit;
  int32_t editSize;
  int16_t switchValue;
  const char *fields[3];
  const int32_t *candidates; /* document ids of the customer's free WZ notes */
  int32_t candidateCount;
  int32_t *chosen;
  int32_t chosenMax;
} TarvokQuestion;

typedef int32_t (*TarvokPrompter)(TarvokQuestion *question, void *context);

void TarvokQueueMessageAnswer(int32_t button);
/* text NULL: the text is left as it is. */
void TarvokQueueTemplateAnswer(int32_t result, const char *text);
void TarvokQueueNoticeAnswer(int16_t switchValue);
void TarvokQueueDialog350Answer(int confirmed);
/* count < 0: every free note of the customer; 0: none (nothing is created). */
void TarvokQueueDialog1227Answer(const int32_t *documentIds, int32_t count);
void TarvokSetPrompter(TarvokPrompter prompter, void *context);

/* Patch the plug-in's import address table entries for kernel32
   GetProcAddress and user32 MessageBoxA with recording wrappers that call the
   real functions.  Returns how many entries were patched. */
int TarvokWatchImports(HMODULE plugin);
void TarvokUnwatchImports(void);

/* ---- dialogs ------------------------------------------------------------- */

/* The callback the plug-in added for a dialog, or NULL. */
void *TarvokDialogHandler(int32_t dialogId);
/* Opens the dialog's fields as the host does (proposals, absent fields), calls
   its callback guarded and closes the dialog again.  Returns the exception
   code (0 for a normal return); -1 in *result when there is no callback. */
DWORD TarvokCallDialogHandler(int32_t dialogId, int32_t actionCode, int32_t eventCode,
                              int32_t *result, StandinFault *fault);
/* Content of a field as the last showing of its dialog left it, or NULL. */
const char *TarvokDialogField(int32_t fieldId);

/* ---- the sales-documents screen on a data folder ------------------------- */

/* Writes the sample data folder (creating the folder): customers, invoices
   with lines, a reserved invoice, WZ notes of its customer, a remark.
   Returns 0, 1 when the folder already holds a sales file (left untouched),
   -1 on failure. */
int TarvokCreateSampleData(const char *folder);
/* Opens the folder's sales file as the screen's stream and builds the
   arranged document list.  The profile store is the folder's TARVOK.INI.
   Returns 0 or -1. */
int TarvokOpenDataFolder(const char *folder);
void TarvokCloseDataFolder(void);
/* The profile store's file (full path); the data folder sets it too; NULL
   goes back to TARVOK.INI beside TARVOK.DLL. */
void TarvokSetProfileFile(const char *path);

int32_t TarvokListCount(void);
/* Reads the record at a list position from the sales file.  Returns 0 or -1. */
int TarvokReadListRecord(int32_t position, unsigned char record[TARVOK_SALES_RECORD]);
int32_t TarvokFileRecordCount(void);
int TarvokReadFileRecord(int32_t index, unsigned char record[TARVOK_SALES_RECORD]);
/* Writes a record of the sales file (index = the record count appends) and
   builds the list anew from the file, arranged.  Returns 0 or -1. */
int TarvokWriteFileRecord(int32_t index, const unsigned char record[TARVOK_SALES_RECORD]);
/* The same for count records from first on (records[count * 980]), with one
   rebuild of the list at the end: for long lists. */
int TarvokWriteFileRecords(int32_t first, const unsigned char *records, int32_t count);
int32_t TarvokWzCount(void);
int TarvokReadWz(int32_t index, unsigned char record[TARVOK_SALES_RECORD]);
/* Number of line records of a document, copying at most max of them. */
int32_t TarvokReadLines(int32_t documentId, unsigned char *records, int32_t max);
/* Makes the document's line file anew with count records.  Returns 0 or -1. */
int TarvokWriteLines(int32_t documentId, const unsigned char *records, int32_t count);
/* The document's remark into text[size]; returns 1 when it has a record. */
int TarvokReadRemark(int32_t documentId, char *text, int32_t size);
int TarvokSetCursor(int32_t position);
int32_t TarvokCursor(void);

typedef struct TarvokCommandArgs {
  int32_t context;
  int32_t *rowCount;
  unsigned char **rows;
  uint32_t opaque1;
  void *table;
  int32_t *listHandleRef;
  void *stream; /* FILE* of msvcrt */
  int32_t listParam;
  uint32_t opaque2;
} TarvokCommandArgs;

/* The values the host passes with a command (besides command and subcode). */
void TarvokGetCommandArgs(TarvokCommandArgs *args);
/* Gives a command as the screen does: calls the handler in table 44's object,
   guarded.  Returns the exception code (0 for a normal return). */
DWORD TarvokGiveCommand(int32_t command, int32_t subcode, int32_t *result, StandinFault *fault);

#ifdef __cplusplus
}
#endif

#endif
