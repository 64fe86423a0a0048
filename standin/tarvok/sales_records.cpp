// The data folder's record files: fixed-size records read and written in
// place, the sales file through the screen's stream, and the numbers the
// host gives a new document.
#include <stdio.h>
#include <string.h>

#include <algorithm>

#include "host_state.h"
#include "host_texts.h"

namespace tarvok {

// Reads and writes fixed-size records by index, and derives new ids and invoice numbers from the
// stored ones. The two fixed-record functions do the seeking; the sales functions lend them the
// screen's stream, and ReadSalesLayoutFile opens a file of the same layout for one call. Once the
// screen is closed its stream is null, so sales reads and writes fail and the count is 0.
std::string DataPath(const char *file) {
  const std::string &folder = Screen().folder;
  return folder.empty() ? file : folder + "\\" + file;
}

std::string LineFileName(int32_t documentId) {
  char name[32];
  snprintf(name, sizeof name, kLineFileFormat, static_cast<long>(documentId));
  return DataPath(name);
}

// Needs the full stride, so a record cut off at the file's end fails and leaves the caller's
// buffer untouched.
bool ReadFixedRecord(FILE *file, int32_t index, size_t stride, void *record, size_t size) {
  if (!file || index < 0 || stride == 0) return false;
  std::vector<uint8_t> whole(stride);
  if (fseek(file, static_cast<long>(index) * static_cast<long>(stride), SEEK_SET) != 0) return false;
  if (fread(whole.data(), 1, stride, file) != stride) return false;
  memcpy(record, whole.data(), std::min(size, stride));
  return true;
}

bool WriteFixedRecord(FILE *file, int32_t index, size_t stride, const void *record, size_t size) {
  if (!file || index < 0 || stride == 0) return false;
  // The buffer starts zeroed, so a short source is padded: 10 bytes with a stride of 16 are
  // followed by 6 zeros.
  std::vector<uint8_t> whole(stride);
  memcpy(whole.data(), record, std::min(size, stride));
  // Besides finding the place, the seek is what C requires between reading and writing on the same
  // stream.
  if (fseek(file, static_cast<long>(index) * static_cast<long>(stride), SEEK_SET) != 0) return false;
  return fwrite(whole.data(), 1, stride, file) == stride;
}

int32_t FixedRecordCount(FILE *file, size_t stride) {
  if (!file || stride == 0 || fseek(file, 0, SEEK_END) != 0) return 0;
  long size = ftell(file);
  // The division drops an incomplete last record: 1050 bytes with a stride of 100 count as 10.
  return size > 0 ? static_cast<int32_t>(static_cast<size_t>(size) / stride) : 0;
}

bool ReadSalesRecord(int32_t fileIndex, void *record, size_t size) {
  return ReadFixedRecord(Screen().stream, fileIndex, TARVOK_SALES_RECORD, record, size);
}

bool WriteSalesRecord(int32_t fileIndex, const void *record, size_t size) {
  return WriteFixedRecord(Screen().stream, fileIndex, TARVOK_SALES_RECORD, record, size);
}

int32_t SalesRecordCount() { return FixedRecordCount(Screen().stream, TARVOK_SALES_RECORD); }

SalesRecord SalesRecordAt(int32_t fileIndex) {
  SalesRecord record(TARVOK_SALES_RECORD);
  // An empty vector means the read failed, which differs from a blank record of full length.
  if (!ReadSalesRecord(fileIndex, record.data(), record.size())) record.clear();
  return record;
}

bool IsBlank(const SalesRecord &record) {
  return std::all_of(record.begin(), record.end(), [](uint8_t b) { return b == 0; });
}

std::vector<SalesRecord> ReadSalesLayoutFile(const std::string &path) {
  std::vector<SalesRecord> records;
  FILE *file = fopen(path.c_str(), "rb");
  if (!file) return records;
  int32_t n = FixedRecordCount(file, TARVOK_SALES_RECORD);
  for (int32_t i = 0; i < n; ++i) {
    SalesRecord record(TARVOK_SALES_RECORD);
    if (ReadFixedRecord(file, i, TARVOK_SALES_RECORD, record.data(), record.size())) records.push_back(record);
  }
  fclose(file);
  return records;
}

// Past every id of the sales file and the WZ notes.
int32_t NextDocumentId() {
  int32_t last = 0;
  for (int32_t i = 0; i < SalesRecordCount(); ++i) {
    SalesRecord record = SalesRecordAt(i);
    if (!record.empty()) last = std::max(last, TarvokValueAt<int32_t>(record, TARVOK_SALES_DOCUMENT_ID));
  }
  for (const SalesRecord &wz : ReadSalesLayoutFile(DataPath(kWzFile)))
    last = std::max(last, TarvokValueAt<int32_t>(wz, TARVOK_SALES_DOCUMENT_ID));
  // Notes and sales documents share one id range because LineFileName takes the id alone. Highest
  // ids 9 and 12 give 13, and no records give 1.
  return last + 1;
}

std::string NextInvoiceNumber() {
  int last = 0;
  for (int32_t i = 0; i < SalesRecordCount(); ++i) {
    SalesRecord record = SalesRecordAt(i);
    int n = 0;
    if (!record.empty() &&
        sscanf(TarvokTextAt(record, TARVOK_SALES_NUMBER, TARVOK_SALES_NUMBER_WIDTH).c_str(), kInvoiceNumberScan,
               &n) == 1)
      last = std::max(last, n);
  }
  char number[TARVOK_SALES_NUMBER_WIDTH];
  // Numbers that do not scan were passed over, so the first matching invoice gets 1.
  snprintf(number, sizeof number, kInvoiceNumberFormat, last + 1);
  return number;
}

}  // namespace tarvok
