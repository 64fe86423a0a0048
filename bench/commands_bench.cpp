// The commands of the plug-in against the stand-in host on real files, run by
// merokast_bench beside the stand-in TARVOK.DLL: host calls and time per
// fetch command as the document list grows, with the reserved invoice and its
// replacement at the end and at the start of the list, and per empty-invoice
// test as the first line that counts moves down the line file.  Prints its
// part of the benchmark's table; exits with 0 when every command did what it
// should.
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/entry_forms.h"
#include "standin_log.h"
#include "standin_ordinals.h"
#include "standin_temp_folder.h"
#include "tarvok_control.h"
#include "timing.h"

namespace {

using Record = std::vector<unsigned char>;

constexpr int32_t kReservedDocument = 104;  // the sample data's invoice without lines
constexpr int32_t kInvoiceWithLines = 101;

double ticksPerNs = 1;
bool faultless = true;

std::string ProgramFolder() {
  char path[MAX_PATH];
  DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
  std::string folder(path, length < sizeof path ? length : 0);
  return folder.substr(0, folder.find_last_of("\\/") + 1);
}

void Problem(const char *what, long value = 0) {
  faultless = false;
  printf("   !! %s (%ld)\n", what, value);
}

// ---- the data folder and its pristine copy ---------------------------------------

std::vector<std::string> FilesOf(const std::string &folder) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(found.cFileName);
  while (FindNextFileA(search, &found));
  FindClose(search);
  return names;
}

// Into a folder that is there: every one is made new at the start.
void CopyFolder(const std::string &from, const std::string &to) {
  for (const std::string &name : FilesOf(to)) DeleteFileA((to + "\\" + name).c_str());
  for (const std::string &name : FilesOf(from)) CopyFileA((from + "\\" + name).c_str(), (to + "\\" + name).c_str(), FALSE);
}

// The folder as the pristine copy has it, opened again by the host.
void Restore(const std::string &folder, const std::string &pristine) {
  TarvokCloseDataFolder();
  CopyFolder(pristine, folder);
  if (TarvokOpenDataFolder(folder.c_str()) != 0) Problem("the data folder did not open again");
}

Record FileRecordOf(int32_t documentId, int32_t *index) {
  Record record(TARVOK_SALES_RECORD);
  for (int32_t i = 0; i < TarvokFileRecordCount(); ++i)
    if (TarvokReadFileRecord(i, record.data()) == 0 && TarvokValueAt<int32_t>(record.data(), TARVOK_SALES_DOCUMENT_ID) == documentId) {
      if (index) *index = i;
      return record;
    }
  return Record();
}

int32_t ListPositionOf(int32_t documentId, int32_t hint) {
  Record record(TARVOK_SALES_RECORD);
  if (TarvokReadListRecord(hint, record.data()) == 0 && TarvokValueAt<int32_t>(record.data(), TARVOK_SALES_DOCUMENT_ID) == documentId)
    return hint;
  for (int32_t p = 0; p < TarvokListCount(); ++p)
    if (TarvokReadListRecord(p, record.data()) == 0 && TarvokValueAt<int32_t>(record.data(), TARVOK_SALES_DOCUMENT_ID) == documentId) return p;
  return -1;
}

// ---- one command, counted or timed --------------------------------------------------

struct Counted {
  int32_t hostCalls = 0;  // calls of host functions by the plug-in
  int32_t reads = 0;
};

Counted CountedCommand() {
  TarvokSetRecording(1);
  TarvokLogClear();
  int32_t result = 0;
  StandinFault fault{};
  if (TarvokGiveCommand(TARVOK_COMMAND_FETCH_WZ, 0, &result, &fault) != 0) Problem("the command ended in an exception", static_cast<long>(fault.code));
  Counted counted;
  for (const standin::LogEntry &entry : standin::ReadLog()) {
    if (entry.call.ordinal <= 0) continue;
    ++counted.hostCalls;
    counted.reads += entry.call.ordinal == kHostReadRecord;
  }
  TarvokLogClear();
  return counted;
}

double TimedCommandUs() {
  TarvokSetRecording(0);
  int32_t result = 0;
  uint64_t start = Ticks();
  DWORD code = TarvokGiveCommand(TARVOK_COMMAND_FETCH_WZ, 0, &result, nullptr);
  double us = static_cast<double>(Ticks() - start) / ticksPerNs / 1000;
  TarvokSetRecording(1);
  if (code) Problem("the command ended in an exception", static_cast<long>(code));
  return us;
}

// ---- the fetch as the list grows --------------------------------------------------

// The sales file: the reserved invoice among fillers whose numbers sort after
// it (it stands at the start) or before it (at the end); records the file
// held beyond them become blank, which drops them from the list.
void WriteList(const Record &reserved, int32_t documents, bool atStart) {
  int32_t total = std::max(documents, TarvokFileRecordCount());
  std::vector<unsigned char> records(static_cast<size_t>(total) * TARVOK_SALES_RECORD, 0);
  for (int32_t i = 0; i + 1 < documents; ++i) {
    Record filler(TARVOK_SALES_RECORD);
    TarvokSetValueAt<int16_t>(filler.data(), TARVOK_SALES_KIND, TARVOK_KIND_INVOICE);
    char number[TARVOK_SALES_NUMBER_WIDTH];
    snprintf(number, sizeof number, atStart ? "FV/2025/%05d" : "FV/2023/%05d", static_cast<int>(i));
    TarvokSetTextAt(filler.data(), TARVOK_SALES_NUMBER, TARVOK_SALES_NUMBER_WIDTH, number);
    TarvokSetTextAt(filler.data(), TARVOK_SALES_CUSTOMER, TARVOK_SALES_CUSTOMER_WIDTH, "MAZUR");
    TarvokSetTextAt(filler.data(), TARVOK_SALES_ISSUE_DATE, TARVOK_SALES_DATE_WIDTH, "01.03.24");
    TarvokSetTextAt(filler.data(), TARVOK_SALES_SALE_DATE, TARVOK_SALES_DATE_WIDTH, "01.03.24");
    TarvokSetValueAt<int32_t>(filler.data(), TARVOK_SALES_CUSTOMER_NO, 1002);
    TarvokSetValueAt<int32_t>(filler.data(), TARVOK_SALES_DOCUMENT_ID, 100000 + i);
    memcpy(&records[static_cast<size_t>(i) * TARVOK_SALES_RECORD], filler.data(), TARVOK_SALES_RECORD);
  }
  memcpy(&records[static_cast<size_t>(documents - 1) * TARVOK_SALES_RECORD], reserved.data(), TARVOK_SALES_RECORD);
  if (TarvokWriteFileRecords(0, records.data(), total) != 0) Problem("the sales file was not written");
}

void MeasureFetch(const std::string &folder, const std::string &pristine, const std::string &listed,
                  const Record &reserved, int32_t documents, bool atStart) {
  TarvokCloseDataFolder();
  CopyFolder(pristine, folder);
  TarvokOpenDataFolder(folder.c_str());
  WriteList(reserved, documents, atStart);
  TarvokCloseDataFolder();
  CopyFolder(folder, listed);
  TarvokOpenDataFolder(folder.c_str());

  const int repetitions = documents >= 10000 ? 5 : 15;
  Counted counted;
  std::vector<double> times;
  for (int r = 0; r <= repetitions; ++r) {
    if (r) Restore(folder, listed);
    int32_t position = ListPositionOf(kReservedDocument, atStart ? 0 : TarvokListCount() - 1);
    if (position != (atStart ? 0 : TarvokListCount() - 1)) Problem("the reserved invoice is not where it should be", position);
    TarvokSetCursor(position);
    TarvokQueueMessageAnswer(TARVOK_ANSWER_YES);
    if (r == 0) {
      counted = CountedCommand();
      int32_t index = -1;
      FileRecordOf(kReservedDocument, &index);
      if (index >= 0) Problem("the reserved invoice was not blanked", index);
    } else {
      times.push_back(TimedCommandUs());
    }
  }
  printf("   %-9s %9d        %9d  %9d   %10.1f\n", atStart ? "start" : "end", static_cast<int>(documents),
         static_cast<int>(counted.hostCalls), static_cast<int>(counted.reads), Median(times) / 1000);
}

// ---- the empty-invoice test as the first counting line moves down -------------

void MeasureLineScan(int32_t firstLine) {
  std::vector<unsigned char> lines(static_cast<size_t>(firstLine + 1) * TARVOK_LINE_RECORD, 0);
  TarvokSetValueAt<int16_t>(lines.data(), static_cast<size_t>(firstLine) * TARVOK_LINE_RECORD + TARVOK_LINE_STATUS, 1);
  if (TarvokWriteLines(kInvoiceWithLines, lines.data(), firstLine + 1) != 0) Problem("the line file was not written");
  TarvokSetCursor(ListPositionOf(kInvoiceWithLines, 0));
  const int repetitions = firstLine >= 10000 ? 7 : 21;
  Counted counted;
  std::vector<double> times;
  for (int r = 0; r <= repetitions; ++r) {
    TarvokQueueDialog350Answer(0);  // the host's own fetch that follows creates nothing
    if (r == 0)
      counted = CountedCommand();
    else
      times.push_back(TimedCommandUs());
  }
  if (counted.reads != firstLine + 1) Problem("the scan did not stop at the first line that counts", counted.reads);
  printf("   %9d           %9d  %9d   %10.1f\n", static_cast<int>(firstLine), static_cast<int>(counted.hostCalls),
         static_cast<int>(counted.reads), Median(times));
}

}  // namespace

int main() {
  setvbuf(stdout, nullptr, _IONBF, 0);
  // Line feeds as written: the table passes through a pipe from the commands
  // part, and text mode would turn each line end into two.
  _setmode(_fileno(stdout), _O_BINARY);
  PinThread();
  ticksPerNs = TicksPerNanosecond();
  // Plain buffers: guard pages would make the host's own allocations dominate.
  TarvokSetGuardPages(0);
  TarvokReset();
  const standin::TempFolder data("merokast-bench-"), sample("merokast-bench-sample-"), listing("merokast-bench-listed-");
  if (!data.made() || !sample.made() || !listing.made()) {
    printf("   !! no new folders in %s\n", standin::TempRoot().c_str());
    return 1;
  }
  const std::string &folder = data.path(), &pristine = sample.path(), &listed = listing.path();
  if (TarvokCreateSampleData(folder.c_str()) != 0 || TarvokOpenDataFolder(folder.c_str()) != 0) {
    printf("   !! no sample data folder at %s\n", folder.c_str());
    return 1;
  }
  const Record reserved = FileRecordOf(kReservedDocument, nullptr);
  if (reserved.empty()) {
    printf("   !! the sample data has no reserved invoice %d\n", static_cast<int>(kReservedDocument));
    return 1;
  }
  TarvokCloseDataFolder();
  CopyFolder(folder, pristine);
  TarvokOpenDataFolder(folder.c_str());

  HMODULE plugin = LoadLibraryA((ProgramFolder() + "Merokast.dll").c_str());
  auto entry30001 = plugin ? reinterpret_cast<Entry30001Routine>(reinterpret_cast<void *>(
                                 GetProcAddress(plugin, MAKEINTRESOURCEA(30001))))
                           : nullptr;
  static int hostValue;
  char description[128];
  int32_t started = -1;
  if (!entry30001 || CallGuarded([&] { started = entry30001(&hostValue, description); }, nullptr) != 0 ||
      started != 0) {
    printf("   !! the plug-in did not start\n");
    return 1;
  }

  printf("5. Commands, the plug-in against the stand-in host on real files, per command (host work included)\n");
  printf("   confirmed fetch; the reserved invoice   documents  host calls      reads   time (ms)\n");
  printf("   and its replacement at the list's\n");
  for (bool atStart : {false, true})
    for (int32_t documents : {1, 100, 10000}) MeasureFetch(folder, pristine, listed, reserved, documents, atStart);

  Restore(folder, pristine);
  printf("   empty-invoice test, first counting line at         host calls      reads   time (us)\n");
  for (int32_t firstLine : {0, 1, 10, 100, 1000, 10000}) MeasureLineScan(firstLine);

  entry30001(nullptr, nullptr);
  FreeLibrary(plugin);
  TarvokCloseDataFolder();
  return faultless ? 0 : 1;
}
