#include "invariants.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "plugin_texts.h"
#include "standin_describe.h"

namespace soak {
namespace {

const char *kTableNames[] = {"44", "45", "62"};

// Table object bytes that only the host changes: the list information and
// the cursor's list positions.
bool HostOwnsTableByte(size_t offset) {
  return (offset >= TARVOK_TABLE_LIST_INFO && offset < TARVOK_TABLE_LIST_INFO + 4) ||
         (offset >= TARVOK_TABLE_SCREEN_TOP && offset < TARVOK_TABLE_CURSOR_ROW + 4);
}

// The first byte of a table object that changed and was not the host's to
// change (nor, with handlerMayChange, the sales table's handler), as "byte B
// of the object of table T"; empty when none did.
std::string ChangedTableByte(const SoakRun &run, const Snapshot &before, bool handlerMayChange) {
  for (size_t t = 0; t < 3; ++t)
    for (size_t b = 0; b < TARVOK_TABLE_OBJECT; ++b) {
      if (HostOwnsTableByte(b) || (handlerMayChange && t == 0 && b >= TARVOK_TABLE_HANDLER)) continue;
      if (before.tables[t][b] != run.table(t)[b])
        return Format("byte %u of the object of table %s", static_cast<unsigned>(b), kTableNames[t]);
    }
  return {};
}

// ---- what the log of one command shows ----------------------------------------------

struct CommandSeen {
  const LogEntry *given = nullptr;
  int handlerRuns = 0, newDocuments = 0, writes = 0;
  bool questionYes = false, confirmed = false, listRebuilt = false;
  int remarksMade = 0, remarksDestroyed = 0;
  bool remarkAccepted = false;
  int32_t writePosition = -1;
  std::vector<const LogEntry *> searchReads;
};

// The command, the host's handler, the question, the dialogs and the list.
bool NoteFetchEvent(SoakRun &run, const LogEntry &e, CommandSeen &seen) {
  const TarvokCall &c = e.call;
  switch (c.ordinal) {
    case TARVOK_EVENT_COMMAND:
      seen.given = &e;
      return true;
    case TARVOK_EVENT_HOST_HANDLER:
      ++seen.handlerRuns;
      for (int i = 0; seen.given && i < 11; ++i)
        if (c.args[i] != seen.given->call.args[i]) run.Fail(Format("the host's handler got value %d changed", i + 1));
      return true;
    case TARVOK_EVENT_NEW_DOCUMENT:
      ++seen.newDocuments;
      seen.listRebuilt = true;
      return true;
    case TARVOK_EVENT_DIALOG_CALLBACK:
      if (seen.questionYes && c.args[0] == 350 && Low16(c.args[1]) == TARVOK_ANSWER_YES) seen.confirmed = true;
      return true;
    case kHostMessage: {
      auto text = e.texts.find(TARVOK_ROLE_ARG(1));
      if (text != e.texts.end() && text->second == kFetchQuestion && c.hasResult && Low16(c.result) == TARVOK_ANSWER_YES)
        seen.questionYes = true;
      return true;
    }
    case kHostWriteRecord: {
      // The bytes handed over; a write with a forced result reads none.
      ++seen.writes;
      seen.writePosition = static_cast<int32_t>(c.args[1]);
      auto bytes = e.texts.find(TARVOK_ROLE_ARG(3));
      if (bytes != e.texts.end() && bytes->second.find_first_not_of('\0') != std::string::npos)
        run.Fail(Format("the plug-in wrote back a sales record that is not all zeros (byte %u): %s",
                        static_cast<unsigned>(bytes->second.find_first_not_of('\0')),
                        standin::DescribeCall(e.index).c_str()));
      seen.listRebuilt = true;
      return true;
    }
    case kHostReadRecord:
      if (c.args[0]) seen.searchReads.push_back(&e);  // the empty-invoice test reads without a list
      return true;
    case kHostReloadList:
    case kHostArrangeList:
      seen.listRebuilt = true;
      return true;
    default:
      return false;
  }
}

// The remarks object and the remark dialog.
void NoteRemarkEvent(SoakRun &run, const Snapshot &before, const LogEntry &e, CommandSeen &seen) {
  const TarvokCall &c = e.call;
  switch (c.ordinal) {
    // A host call that raised is logged with its stack arguments only: an
    // Init without ECX made nothing, a Done without ECX was still a destroy.
    case kHostRemarksInit:
      seen.remarksMade += c.hasEcx;
      break;
    case kHostRemarksDone:
      ++seen.remarksDestroyed;
      if (c.hasEcx && (!c.extraCount || c.extra[0] != 1)) run.Fail("a remarks object was destroyed that was not alive");
      break;
    case kHostTemplateDialog:
      if (c.hasResult && Low16(c.result) == TARVOK_TEMPLATE_ACCEPTED) seen.remarkAccepted = true;
      break;
    // A remark is stored back only after the user accepted it, and only the
    // current document's.
    case kHostRemarksStore:
      if (!seen.remarkAccepted || static_cast<int32_t>(c.args[0]) != before.cursorDocument)
        run.Fail(Format("the plug-in stored the remark of document %d, %s", static_cast<int>(c.args[0]),
                        seen.remarkAccepted ? "not the current one" : "which the user did not accept"));
      break;
    default:
      break;
  }
}

CommandSeen ScanCommandLog(SoakRun &run, const Snapshot &before, const std::vector<LogEntry> &log) {
  CommandSeen seen;
  for (const LogEntry &e : log)
    if (!NoteFetchEvent(run, e, seen)) NoteRemarkEvent(run, before, e, seen);
  return seen;
}

// ---- the checks of one command ---------------------------------------------------------

// The search for the reserved invoice: from the end of the list (the host's
// new document included) towards its start, ending at a failed read or at
// the first record with both keys, which alone is written back.
void CheckSearch(SoakRun &run, const Snapshot &before, const CommandSeen &seen) {
  const int32_t listed = static_cast<int32_t>(before.listKeys.size()) + seen.newDocuments;
  const std::vector<const LogEntry *> &reads = seen.searchReads;
  int32_t expectedWrite = -1;
  size_t read = 0;
  for (int32_t p = listed - 1; p >= 0; --p, ++read) {
    if (read >= reads.size() || static_cast<int32_t>(reads[read]->call.args[1]) != p) {
      run.Fail(Format("the search's read %u was not of list position %d", static_cast<unsigned>(read), static_cast<int>(p)));
      break;
    }
    if (reads[read]->call.hasResult && reads[read]->call.result == 0) {
      ++read;
      break;
    }
    if (p < static_cast<int32_t>(before.listKeys.size()) &&
        before.listKeys[static_cast<size_t>(p)] == std::make_pair(before.cursorKey972, before.cursorDocument)) {
      expectedWrite = p;
      ++read;
      break;
    }
  }
  if (read < reads.size()) {
    std::string described;
    for (const LogEntry *e : reads) described += "\n    " + standin::DescribeCall(e->index);
    run.Fail(Format("the search read %u records, %u expected (%d listed):", static_cast<unsigned>(reads.size()),
                    static_cast<unsigned>(read), static_cast<int>(listed)) + described);
  }
  if (seen.writePosition != expectedWrite)
    run.Fail(Format("the search wrote back list position %d, not %d", static_cast<int>(seen.writePosition),
                    static_cast<int>(expectedWrite)));
}

// The sales file: records appended by the host's own fetch, and at most the
// reserved invoice's record blanked, only in a confirmed fetch.  False after
// a record changed that should not have.
bool CheckSalesFile(SoakRun &run, const Snapshot &before, const CommandSeen &seen, bool mayBlank) {
  const int32_t count = TarvokFileRecordCount();
  if (count < static_cast<int32_t>(before.file.size()) ||
      count > static_cast<int32_t>(before.file.size()) + seen.newDocuments)
    run.Fail(Format("the sales file went from %d to %d records", static_cast<int>(before.file.size()), static_cast<int>(count)));
  Record r(TARVOK_SALES_RECORD);
  int blanked = 0;
  for (size_t i = 0; i < before.file.size(); ++i) {
    if (TarvokReadFileRecord(static_cast<int32_t>(i), r.data()) != 0 || r == before.file[i]) continue;
    const Record &was = before.file[i];
    bool reserved = before.cursorOnEntry && TarvokValueAt<int32_t>(was.data(), TARVOK_SALES_CUSTOMER_NO) == before.cursorKey972 &&
                    TarvokValueAt<int32_t>(was.data(), TARVOK_SALES_DOCUMENT_ID) == before.cursorDocument;
    if (!IsBlank(r) || !mayBlank || !reserved || blanked++ > 0) {
      run.Fail(Format("sales record %u changed (%s; %s; the reserved invoice's keys: %s)", static_cast<unsigned>(i),
                      IsBlank(r) ? "blanked" : "not blanked", mayBlank ? "in a confirmed fetch" : "not in a confirmed fetch",
                      reserved ? "yes" : "no"));
      return false;
    }
    ++run.counts().blanked;
  }
  return true;
}

// The list's record images are the host's: the plug-in only reads them; and
// of the table objects only what the host owns changes.  False after a table
// byte changed.
bool CheckHostBytes(SoakRun &run, const Snapshot &before, const CommandSeen &seen) {
  if (!seen.listRebuilt) {
    TarvokCommandArgs args;
    TarvokGetCommandArgs(&args);
    if (args.rows == before.rows)
      for (const auto &[image, bytes] : before.images)
        if (memcmp(image, bytes.data(), bytes.size()) != 0) run.Fail("the plug-in changed a record image of the list");
  }
  std::string changed = ChangedTableByte(run, before, false);
  if (changed.empty()) return true;
  run.Fail("the command changed " + changed);
  return false;
}

// Every command but the remark command without a remarks table reaches the
// host's own handler once, and its result comes back.
void CheckHandlerReached(SoakRun &run, const CommandSeen &seen, const CommandCall &call) {
  const bool remark = call.command == TARVOK_COMMAND_DOCUMENT && Low16(call.subcode) == TARVOK_SUBCODE_REMARK;
  if (seen.handlerRuns > 1) run.Fail(Format("the host's handler ran %d times", seen.handlerRuns));
  if (seen.handlerRuns == 1 && call.result != call.handlerResult)
    run.Fail(Format("the command returned %d, the host's handler %d", static_cast<int>(call.result),
                    static_cast<int>(call.handlerResult)));
  if (seen.handlerRuns == 0 && !(remark && call.result == 1))
    run.Fail(Format("the command did not reach the host's handler and returned %d", static_cast<int>(call.result)));
}

}  // namespace

Snapshot Take(const SoakRun &run) {
  Snapshot s;
  for (int32_t i = 0; i < TarvokFileRecordCount(); ++i) {
    Record r(TARVOK_SALES_RECORD);
    if (TarvokReadFileRecord(i, r.data()) != 0) r.clear();
    s.file.push_back(std::move(r));
  }
  for (size_t t = 0; t < 3; ++t) s.tables.emplace_back(run.table(t), run.table(t) + TARVOK_TABLE_OBJECT);
  TarvokCommandArgs args;
  TarvokGetCommandArgs(&args);
  s.rows = args.rows;
  for (int32_t p = 0; p < *args.rowCount && args.rows; ++p)
    if (args.rows[p]) s.images.emplace_back(args.rows[p], Record(args.rows[p], args.rows[p] + TARVOK_SALES_RECORD));
  // What the host's reads give for each list position: its file's record,
  // which an interrupted update may have left other than the list's image.
  Record listed(TARVOK_SALES_RECORD);
  for (int32_t p = 0; p < TarvokListCount(); ++p) {
    if (TarvokReadListRecord(p, listed.data()) != 0) std::fill(listed.begin(), listed.end(), 0);
    s.listKeys.emplace_back(TarvokValueAt<int32_t>(listed.data(), TARVOK_SALES_CUSTOMER_NO), TarvokValueAt<int32_t>(listed.data(), TARVOK_SALES_DOCUMENT_ID));
  }
  int64_t index = run.CursorIndex();
  if (index >= 0 && index < *args.rowCount && args.rows && args.rows[index]) {
    s.cursorOnEntry = true;
    s.cursorKey972 = TarvokValueAt<int32_t>(args.rows[index], TARVOK_SALES_CUSTOMER_NO);
    s.cursorDocument = TarvokValueAt<int32_t>(args.rows[index], TARVOK_SALES_DOCUMENT_ID);
  }
  return s;
}

void CheckFault(SoakRun &run, const StandinFault &fault, const char *call) {
  if (!fault.code) return;
  if (fault.code != kAbandoned && (fault.code & 0xFFFF0000u) != kHostFailure) {
    run.Fail(Format("%s ended in %s, %s", call, standin::DescribeFault(fault).c_str(), ModuleOf(fault.address).c_str()));
    return;
  }
  if (fault.code != kAbandoned) return;
  const DelayLoadInfo &d = fault.delayLoad;
  uintptr_t slot = reinterpret_cast<uintptr_t>(d.ppfn);
  if (!fault.hasDelayLoadInfo || fault.parameterCount != 1 || !(fault.flags & EXCEPTION_NONCONTINUABLE) ||
      d.cb != sizeof(DelayLoadInfo) || strcmp(fault.dllName, "TARVOK.DLL") != 0 || d.dlp.fImportByName ||
      d.hmodCur != run.host() || d.pfnCur != nullptr || d.dwLastError != ERROR_PROC_NOT_FOUND || !run.InPlugin(slot))
    run.Fail(Format("%s was abandoned without the documented record: %s, cb %lu, flags %lu, module %p, function %p",
                    call, standin::DescribeFault(fault).c_str(), d.cb, fault.flags, static_cast<void *>(d.hmodCur),
                    reinterpret_cast<void *>(d.pfnCur)));
}

// Outside a confirmed fetch the plug-in changes no record and no byte of the
// host's table objects but the command handler, and that only at start and
// stop.
void CheckUnchanged(SoakRun &run, const Snapshot &before, const char *call, bool handlerMayChange) {
  std::string changed = ChangedTableByte(run, before, handlerMayChange);
  if (!changed.empty()) {
    run.Fail(Format("%s changed ", call) + changed);
    return;
  }
  if (TarvokFileRecordCount() != static_cast<int32_t>(before.file.size())) {
    run.Fail(Format("%s changed the number of sales records", call));
    return;
  }
  Record r(TARVOK_SALES_RECORD);
  for (size_t i = 0; i < before.file.size(); ++i)
    if (TarvokReadFileRecord(static_cast<int32_t>(i), r.data()) != 0 || r != before.file[i]) {
      run.Fail(Format("%s changed sales record %u", call, static_cast<unsigned>(i)));
      return;
    }
}

void CheckCommand(SoakRun &run, const PluginModel &model, const Snapshot &before, const std::vector<LogEntry> &log,
                  const CommandCall &call) {
  const CommandSeen seen = ScanCommandLog(run, before, log);
  const bool mayBlank = call.command == TARVOK_COMMAND_FETCH_WZ && seen.questionYes && seen.confirmed;
  if (seen.writes > (mayBlank ? 1 : 0)) run.Fail(Format("%d records written back in one command", seen.writes));
  if (mayBlank) ++run.counts().confirmedFetches;
  if (!mayBlank && !seen.searchReads.empty()) run.Fail("the plug-in searched the list without a confirmed fetch");
  if (mayBlank && call.code == 0 && seen.handlerRuns == 1) CheckSearch(run, before, seen);

  // A remarks object lives for one block: destroyed on the way out, also when
  // an exception passes through.
  if (!model.NotFound(kHostRemarksDone) && seen.remarksMade != seen.remarksDestroyed)
    run.Fail(Format("%d remarks objects made, %d destroyed", seen.remarksMade, seen.remarksDestroyed));

  if (!CheckSalesFile(run, before, seen, mayBlank) || !CheckHostBytes(run, before, seen)) return;
  if (call.code) return;
  CheckHandlerReached(run, seen, call);
}

}  // namespace soak
