#include "random_host.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#include "standin_temp_folder.h"

namespace soak {
namespace {

// Record fields whose texts the plug-in copies, and the room each has in the
// record up to the next field.
struct TextField {
  size_t offset;
  size_t taken;  // characters the plug-in takes at most
  size_t room;
};
constexpr TextField kTextFields[] = {
    {TARVOK_SALES_NUMBER, TARVOK_SALES_NUMBER_WIDTH - 1, TARVOK_SALES_CUSTOMER - TARVOK_SALES_NUMBER},
    {TARVOK_SALES_CUSTOMER, TARVOK_SALES_CUSTOMER_WIDTH - 1, TARVOK_SALES_ISSUE_DATE - TARVOK_SALES_CUSTOMER},
    {TARVOK_SALES_ISSUE_DATE, TARVOK_SALES_DATE_WIDTH - 1, TARVOK_SALES_SALE_DATE - TARVOK_SALES_ISSUE_DATE},
    {TARVOK_SALES_SALE_DATE, TARVOK_SALES_DATE_WIDTH - 1, TARVOK_SALES_CUSTOMER_NO - TARVOK_SALES_SALE_DATE},
};

}  // namespace

void RandomHost::ForceMaybe(uint32_t ordinal, double p, int maxNth, uint32_t value) {
  if (!run_.Chance(p)) return;
  int32_t nth = run_.Pick(maxNth + 1);
  TarvokForceResult(ordinal, nth, value);
  run_.line() += Format(" force %u#%d=%s", ordinal, static_cast<int>(nth), Hex(value).c_str());
}

// Texts of the cursor's record image exactly at their field's size, past it,
// or without a terminator up to the next field (or to the keys).
void RandomHost::MangleCursorTexts() {
  TarvokCommandArgs args;
  TarvokGetCommandArgs(&args);
  int64_t index = run_.CursorIndex();
  if (index < 0 || index >= *args.rowCount || !args.rows || !args.rows[index]) return;
  uint8_t *image = args.rows[index];
  bool all = run_.Chance(0.2);
  for (const TextField &f : kTextFields) {
    if (!all && !run_.Chance(0.4)) continue;
    int how = all ? 2 : run_.Pick(3);
    size_t length = how == 0   ? f.taken
                    : how == 1 ? f.taken + 1 + static_cast<size_t>(run_.Pick(static_cast<int>(f.room - f.taken - 1)))
                               : f.room;
    std::string text = run_.RandomText(length);
    memcpy(image + f.offset, text.data(), length);
    if (length < f.room) image[f.offset + length] = 0;
    run_.line() += Format(" text%u=%u%s", static_cast<unsigned>(f.offset), static_cast<unsigned>(length),
                          length < f.room ? "" : " unterminated");
  }
}

// The cursor on a list position, or once in a while outside the list.
void RandomHost::PlaceCursor(const TarvokCommandArgs &args) {
  if (run_.Chance(0.12)) {
    // A cursor outside the list: any three positions.
    const int32_t extremes[] = {-1, 0, 1, *args.rowCount, *args.rowCount + 1, INT32_MIN, INT32_MAX,
                                static_cast<int32_t>(run_.Any())};
    int32_t positions[3] = {run_.PickOf(extremes), run_.PickOf(extremes), run_.PickOf(extremes)};
    memcpy(run_.table(0) + TARVOK_TABLE_SCREEN_TOP, positions, sizeof positions);
    run_.line() += Format(" cursor rows %d,%d,%d", static_cast<int>(positions[0]), static_cast<int>(positions[1]),
                          static_cast<int>(positions[2]));
  } else if (*args.rowCount > 0) {
    int32_t position = run_.Pick(*args.rowCount);
    TarvokSetCursor(position);
    run_.line() += Format(" cursor %d", static_cast<int>(position));
  }
}

// Host functions that fail, or answer what they like where the result is a
// number; a pointer result is the object or null, as the host promises; and
// once in a while one that raises.
void RandomHost::ForceResults(const TarvokCommandArgs &args) {
  ForceMaybe(kHostReadRecord, 0.04, 4, 0);  // fails
  ForceMaybe(kHostOpenTableFile, 0.03, 1, 0);  // fails
  ForceMaybe(kHostPrepareTable, 0.02, 1, run_.Chance(0.5) ? 0 : run_.Any());
  const uint32_t lineFileNumbers[] = {0, static_cast<uint32_t>(args.context), run_.Any()};
  ForceMaybe(kHostLineFileNumber, 0.03, 0, run_.PickOf(lineFileNumbers));
  ForceMaybe(kHostRecordValid, 0.03, 4, run_.Any() % 3);
  ForceMaybe(kHostWriteRecord, 0.02, 0, run_.Any() % 2);
  ForceMaybe(kHostReloadList, 0.02, 0, run_.Any());
  ForceMaybe(kHostListInfo, 0.02, 0, run_.Any());
  ForceMaybe(kHostCloseFiles, 0.005, 0, run_.Any());
  ForceMaybe(kHostRemarksLoad, 0.02, 0, run_.Any());
  ForceMaybe(kHostRemarksStore, 0.02, 0, run_.Any());
  ForceMaybe(kHostDialogFieldText, 0.02, 3, 0);  // no buffer
  ForceMaybe(kHostGetTable, 0.02, 1, 0);  // no table
  ForceMaybe(kHostTemplateDialog, 0.02, 0, run_.Any());
  ForceMaybe(kHostMessage, 0.02, 0, run_.Any());
  if (run_.Chance(0.01)) {
    uint32_t ordinal = run_.PickOf(kCalledOrdinals);
    TarvokRaiseInCall(ordinal, run_.Pick(3), kHostFailure | (ordinal & 0xFFFF));
    model_.ExpectRaise(ordinal);
    run_.line() += Format(" raise in %u", ordinal);
  }
}

void RandomHost::PrepareCommand() {
  TarvokCommandArgs args;
  TarvokGetCommandArgs(&args);
  PlaceCursor(args);
  if (run_.Chance(0.03)) TarvokSetUpperHalf(run_.Chance(0.3) ? 0 : static_cast<uint16_t>(run_.Any()));
  if (run_.Chance(0.05)) {
    handlerResult_ = static_cast<int32_t>(run_.Any());
    TarvokSetHandlerResult(handlerResult_);
  }
  ForceResults(args);
  if (run_.Chance(0.05)) {
    int32_t field = run_.PickOf(kFields);
    bool absent = run_.Chance(0.5);
    TarvokSetFieldAbsent(field, absent);
    run_.line() += Format(" field %s %s", Hex(static_cast<uint32_t>(field)).c_str(), absent ? "absent" : "present");
  }
  if (run_.Chance(0.05))
    TarvokPresetField(run_.PickOf(kFields),
                      run_.Chance(0.8) ? run_.RandomText(static_cast<size_t>(run_.Pick(40))).c_str() : nullptr);
  if (run_.Chance(0.03)) TarvokSetEmptyLineFileName(run_.Chance(0.3));
  if (run_.Chance(0.03)) TarvokSetLinesTableSwap(run_.Chance(0.5));
  if (run_.Chance(0.03)) TarvokSetProfileReadAnswer(0, run_.Any());
  if (run_.Chance(0.3)) MangleCursorTexts();
}

// ---- the host's user ----------------------------------------------------------

int32_t RandomHost::Prompt(TarvokQuestion *question, void *self) {
  return static_cast<RandomHost *>(self)->Answer(*question);
}

int32_t RandomHost::Answer(TarvokQuestion &q) {
  switch (q.kind) {
    case TARVOK_ASK_MESSAGE: {
      int roll = run_.Pick(10);
      return roll < 6 ? TARVOK_ANSWER_YES : roll < 9 ? TARVOK_ANSWER_NO : static_cast<int32_t>(run_.Any());
    }
    case TARVOK_ASK_TEMPLATE: {
      // The remark as the user leaves it: as it was, short, as long as the
      // buffer allows, or filling it without a terminator.
      int roll = run_.Pick(10);
      if (q.edit && q.editSize > 0) {
        size_t size = static_cast<size_t>(q.editSize);
        if (roll < 2) {
          snprintf(q.edit, size, "Uwaga %d", run_.Pick(1000));
        } else if (roll < 4) {
          std::string text = run_.RandomText(size - 1);
          memcpy(q.edit, text.c_str(), size);
        } else if (roll < 6) {
          std::string text = run_.RandomText(size);
          memcpy(q.edit, text.data(), size);
        }
      }
      return run_.Chance(0.7) ? TARVOK_TEMPLATE_ACCEPTED : static_cast<int32_t>(run_.Any());
    }
    case TARVOK_ASK_NOTICE:
      q.switchValue = static_cast<int16_t>(run_.Chance(0.5) ? 0 : run_.Any());
      return 0;
    case TARVOK_ASK_DIALOG350:
      return run_.Chance(0.7);
    case TARVOK_ASK_DIALOG1227:
      return run_.Chance(0.6) ? -1 : run_.Pick(q.candidateCount + 1);
    default:
      return 0;
  }
}

void RandomHost::Configure() {
  TarvokSetInterfaceLevel(run_.Chance(0.95) ? TARVOK_LEVEL
                                            : run_.PickOf<int32_t, 3>({111, 113, static_cast<int32_t>(run_.Any())}));
  TarvokSetUpperHalf(run_.Chance(0.3) ? 0 : static_cast<uint16_t>(run_.Any()));
  handlerResult_ = static_cast<int32_t>(run_.Any());
  TarvokSetHandlerResult(handlerResult_);
  for (int32_t dialog : {350, 1227})
    TarvokSetDialogHandlerResult(dialog, run_.Chance(0.85) ? 1 : run_.Chance(0.5) ? 0 : static_cast<int32_t>(run_.Any()));
  // Record sizes: those the plug-in was built for, or once in a while one
  // table of another size or none at all.  They hold for the whole load: the
  // plug-in takes them once.
  if (run_.Chance(0.1)) {
    const int32_t numbers[] = {TARVOK_TABLE_SALES, TARVOK_TABLE_LINES, TARVOK_TABLE_REMARKS};
    const int32_t sizes[] = {979, 981, 0, -1, 32767, 100, 2806, 299};
    TarvokSetTable(run_.PickOf(numbers), run_.Chance(0.8), run_.PickOf(sizes));
  }
  if (run_.Chance(0.25)) {
    for (int n = 1 + run_.Pick(3); n > 0; --n) TarvokSetMissing(run_.PickOf(kCalledOrdinals), 1);
  }
}

// The sample data, with some twins of records (both keys the same), invoices
// without lines and line files with lines that do not count before the first
// that does.
void RandomHost::MakeData() {
  TarvokCloseDataFolder();
  standin::RemoveFolderAndFiles(folder_);
  folder_ = standin::MakeNewFolder(standin::TempRoot(), "merokast-soak-");
  if (folder_.empty() || TarvokCreateSampleData(folder_.c_str()) != 0 || TarvokOpenDataFolder(folder_.c_str()) != 0) {
    run_.Fail("no data folder at " + (folder_.empty() ? "a new folder in " + standin::TempRoot() : folder_));
    return;
  }
  for (int n = run_.Pick(4); n > 0; --n) ChangeData();
}

void RandomHost::RemoveData() {
  TarvokCloseDataFolder();
  standin::RemoveFolderAndFiles(folder_);
}

void RandomHost::ChangeData() {
  const int32_t records = TarvokFileRecordCount();
  if (records <= 0 || records > 40) return;
  Record r(TARVOK_SALES_RECORD);
  if (TarvokReadFileRecord(run_.Pick(records), r.data()) != 0 || IsBlank(r)) return;
  int roll = run_.Pick(10);
  if (roll < 4) {
    // A twin: both keys of another record, another number.
    memcpy(r.data() + TARVOK_SALES_NUMBER + 12, run_.Chance(0.5) ? "A\0" : "\x01Z", 3);
    TarvokWriteFileRecord(records, r.data());
    run_.line() += Format(" twin of %d", TarvokValueAt<int32_t>(r.data(), TARVOK_SALES_DOCUMENT_ID));
  } else if (roll < 7) {
    // Another empty invoice of the same customer.
    int32_t id = 300 + records + run_.Pick(50);
    TarvokSetValueAt(r.data(), TARVOK_SALES_DOCUMENT_ID, id);
    TarvokWriteFileRecord(records, r.data());
    TarvokWriteLines(id, nullptr, 0);
    run_.line() += Format(" empty invoice %d", id);
  } else {
    // A line file whose first line that counts stands at a random place, or none.
    int32_t lines = run_.Pick(12);
    std::vector<uint8_t> file(static_cast<size_t>(lines + 1) * TARVOK_LINE_RECORD, 0);
    if (lines && run_.Chance(0.7))
      TarvokSetValueAt<int16_t>(file.data(), static_cast<size_t>(run_.Pick(lines)) * TARVOK_LINE_RECORD + TARVOK_LINE_STATUS, 1);
    TarvokWriteLines(TarvokValueAt<int32_t>(r.data(), TARVOK_SALES_DOCUMENT_ID), file.data(), lines);
    run_.line() += Format(" %d lines for %d", static_cast<int>(lines), TarvokValueAt<int32_t>(r.data(), TARVOK_SALES_DOCUMENT_ID));
  }
}

void RandomHost::ChangeTables() {
  int32_t number = run_.Chance(0.5) ? TARVOK_TABLE_LINES : TARVOK_TABLE_REMARKS;
  int32_t size = number == TARVOK_TABLE_LINES ? TARVOK_LINE_RECORD : TARVOK_REMARK_RECORD;
  if (!run_.PluginInstalled() && run_.Chance(0.3)) {
    // The sales table between a stop and a start: its hook checks it anew.
    number = TARVOK_TABLE_SALES;
    size = run_.Chance(0.7) ? TARVOK_SALES_RECORD : static_cast<int32_t>(run_.Pick(2000));
  }
  int16_t recordSize;
  uint8_t *object = run_.table(number == TARVOK_TABLE_SALES ? 0 : number == TARVOK_TABLE_LINES ? 1 : 2);
  recordSize = TarvokValueAt<decltype(recordSize)>(object, TARVOK_TABLE_RECORD_SIZE);
  if (number != TARVOK_TABLE_SALES) size = recordSize;  // sizes of 45 and 62 stay as the load had them
  bool present = run_.Chance(0.75);
  TarvokSetTable(number, present, size);
  run_.line() += Format("table %d %s, %d", static_cast<int>(number), present ? "present" : "absent", static_cast<int>(size));
}

// A function missing from now on, or back, before or after its first call;
// boxes cost time, so mostly once the user has chosen Ignore.
void RandomHost::ChangeMissing() {
  if (!model_.ignoreAll() && !run_.Chance(0.05)) return;
  uint32_t ordinal = run_.PickOf(kCalledOrdinals);
  bool missing = run_.Chance(0.6);
  TarvokSetMissing(ordinal, missing);
  run_.line() += Format("ordinal %u %s", ordinal, missing ? "missing" : "present");
}

}  // namespace soak
