// The sample data folder: three customers, invoices with lines, a receipt,
// one reserved invoice (no lines) of a customer with two free WZ notes, a WZ
// note of another customer, and a document with a remark.  Texts in Mazovia.
#include <stdio.h>
#include <string.h>
#include <windows.h>

#include "host_state.h"
#include "host_texts.h"

namespace tarvok {
namespace {

// Builds a small, fixed data folder on disk for the host to open. TarvokCreateSampleData is the
// way in: it makes the folder, then has the WZ notes, the remark and last the sales documents
// written. Each Document passes through WriteDocuments, which puts its lines in a file named after
// the document's id and turns its heading into one fixed-size record of the list file. Sales
// documents and WZ notes share that naming of line files, so their ids must not overlap.
struct Customer {
  int32_t number;
  const char *shortName;
  const char *name;
};

// "ŻÓŁWIK", "PHU Żółwik Sp. z o.o."
const Customer kZolwik = {1001, "\xA1\xA3\x9CWIK", "PHU \xA1\xA2\x92wik Sp. z o.o."};
const Customer kMazur = {1002, "MAZUR", "Mazur i Syn Sp. j."};
const Customer kBrzoza = {1003, "BRZOZA", "Brzoza S.A."};

struct Line {
  int16_t status;
  const char *item;
  int32_t quantity;
  int32_t price;
};

struct Document {
  int32_t id;
  int16_t kind;
  const char *number;
  const Customer *customer;
  const char *date;
  std::vector<Line> lines;
};

// Items: "Śruba M8", "Nakrętka M8", "Podkładka 8 mm", "Łożysko 6204",
// "Klej montażowy", "Taśma izolacyjna".
const char kScrew[] = "\x98ruba M8";
const char kNut[] = "Nakr\x91tka M8";
// The literal is split because a hex escape takes in every hex digit that follows it: unsplit,
// \x92 would swallow the a and d of adka. kRemark is split before atno for the same reason.
const char kWasher[] = "Podk\x92" "adka 8 mm";
const char kBearing[] = "\x9Co\xA7ysko 6204";
const char kGlue[] = "Klej monta\xA7owy";
const char kTape[] = "Ta\x9Ema izolacyjna";

// "Dostawa do magazynu nr 2. Płatność przelewem 14 dni."
const char kRemark[] = "Dostawa do magazynu nr 2. P\x92" "atno\x9E\x8D przelewem 14 dni.";

// In file order, which is not the list's order: the host arranges the list.
std::vector<Document> SalesDocuments() {
  return {
      {102, TARVOK_KIND_INVOICE, "FV/2024/0002", &kMazur, "05.03.24", {{1, kBearing, 4, 3450}, {1, kGlue, 2, 1890}}},
      {101, TARVOK_KIND_INVOICE, "FV/2024/0001", &kZolwik, "04.03.24", {{1, kScrew, 100, 35}, {1, kNut, 100, 20}}},
      {105, TARVOK_KIND_RECEIPT, "PA/2024/0001", &kBrzoza, "06.03.24", {{1, kTape, 3, 650}}},
      {104, TARVOK_KIND_INVOICE, "FV/2024/0004", &kZolwik, "11.03.24", {}},  // reserved
      {103, TARVOK_KIND_INVOICE, "FV/2024/0003", &kBrzoza, "08.03.24",
       {{0, kGlue, 1, 1890}, {1, kWasher, 200, 8}, {1, kScrew, 200, 35}}},
  };
}

std::vector<Document> WzNotes() {
  return {
      {201, TARVOK_KIND_WZ, "WZ/2024/0011", &kZolwik, "07.03.24", {{1, kScrew, 500, 35}, {1, kWasher, 500, 8}}},
      {202, TARVOK_KIND_WZ, "WZ/2024/0012", &kZolwik, "09.03.24", {{1, kBearing, 10, 3450}}},
      {203, TARVOK_KIND_WZ, "WZ/2024/0013", &kMazur, "10.03.24", {{1, kTape, 20, 650}}},
  };
}

std::vector<uint8_t> SalesRecordOf(const Document &d) {
  // The vector starts as zeros, so fields not set below stay zero; for a WZ note that includes
  // TARVOK_SALES_INVOICED_INTO, which marks the document a note was taken into.
  std::vector<uint8_t> record(TARVOK_SALES_RECORD);
  uint8_t *r = record.data();
  TarvokSetValueAt(r, TARVOK_SALES_KIND, d.kind);
  TarvokSetTextAt(r, TARVOK_SALES_NUMBER, TARVOK_SALES_NUMBER_WIDTH, d.number);
  TarvokSetTextAt(r, TARVOK_SALES_CUSTOMER, TARVOK_SALES_CUSTOMER_WIDTH, d.customer->shortName);
  TarvokSetTextAt(r, TARVOK_SALES_CUSTOMER_NAME, TARVOK_SALES_CUSTOMER_NAME_WIDTH, d.customer->name);
  TarvokSetTextAt(r, TARVOK_SALES_ISSUE_DATE, TARVOK_SALES_DATE_WIDTH, d.date);
  TarvokSetTextAt(r, TARVOK_SALES_SALE_DATE, TARVOK_SALES_DATE_WIDTH, d.date);
  int32_t total = 0;
  // Only lines with a nonzero status count. Document 103 has glue with status 0, so its 1890 is
  // left out and the total is 200 * 8 + 200 * 35 = 8600; the reserved invoice 104 has no lines and
  // keeps 0.
  for (const Line &line : d.lines)
    if (line.status) total += line.quantity * line.price;
  TarvokSetValueAt<int32_t>(r, TARVOK_SALES_NET_TOTAL, total);
  TarvokSetValueAt<int32_t>(r, TARVOK_SALES_CUSTOMER_NO, d.customer->number);
  TarvokSetValueAt<int32_t>(r, TARVOK_SALES_DOCUMENT_ID, d.id);
  return record;
}

std::vector<uint8_t> LineRecordOf(const Line &line) {
  std::vector<uint8_t> record(TARVOK_LINE_RECORD);
  uint8_t *r = record.data();
  TarvokSetValueAt(r, TARVOK_LINE_STATUS, line.status);
  TarvokSetTextAt(r, TARVOK_LINE_ITEM, TARVOK_LINE_ITEM_WIDTH, line.item);
  TarvokSetValueAt<int32_t>(r, TARVOK_LINE_QUANTITY, line.quantity);
  TarvokSetValueAt<int32_t>(r, TARVOK_LINE_PRICE, line.price);
  return record;
}

bool WriteRecords(const std::string &path, const std::vector<std::vector<uint8_t>> &records) {
  FILE *file = fopen(path.c_str(), "wb");
  if (!file) return false;
  bool ok = true;
  // After one short write ok stays false and the && keeps later records from being written. No
  // records at all still leaves an empty file, as for the lines of the reserved invoice.
  for (const auto &record : records) ok = ok && fwrite(record.data(), 1, record.size(), file) == record.size();
  // fclose stands first in the test so that the file is closed even after a failed write. Its own
  // result counts too, since buffered bytes may reach the file only then.
  return fclose(file) == 0 && ok;
}

bool WriteDocuments(const std::string &folder, const char *file, const std::vector<Document> &documents) {
  std::vector<std::vector<uint8_t>> records;
  for (const Document &d : documents) {
    std::vector<std::vector<uint8_t>> lines;
    for (const Line &line : d.lines) lines.push_back(LineRecordOf(line));
    char name[32];
    snprintf(name, sizeof name, kLineFileFormat, static_cast<long>(d.id));
    if (!WriteRecords(folder + "\\" + name, lines)) return false;
    records.push_back(SalesRecordOf(d));
  }
  return WriteRecords(folder + "\\" + file, records);
}

bool WriteRemarks(const std::string &folder) {
  std::vector<uint8_t> record(TARVOK_REMARK_RECORD);
  TarvokSetValueAt<int32_t>(record.data(), TARVOK_REMARK_DOCUMENT_ID, 102);
  TarvokSetTextAt(record.data(), TARVOK_REMARK_TEXT, TARVOK_REMARK_RECORD - TARVOK_REMARK_TEXT, kRemark);
  return WriteRecords(folder + "\\" + kRemarksFile, {record});
}

}  // namespace
}  // namespace tarvok

using namespace tarvok;

extern "C" int TarvokCreateSampleData(const char *folder) {
  if (!folder || !folder[0]) return -1;
  std::string path = folder;
  while (path.size() > 1 && (path.back() == '\\' || path.back() == '/')) path.pop_back();
  if (!CreateDirectoryA(path.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return -1;
  std::string sales = path + "\\" + kSalesFile;
  // 1 tells the caller that a sales file is already there and that nothing was written, so
  // existing documents are kept; 0 means written and -1 means failed.
  if (GetFileAttributesA(sales.c_str()) != INVALID_FILE_ATTRIBUTES) return 1;
  // The sales file last: a folder without it is taken for unwritten.
  if (!WriteDocuments(path, kWzFile, WzNotes()) || !WriteRemarks(path)) return -1;
  return WriteDocuments(path, kSalesFile, SalesDocuments()) ? 0 : -1;
}
