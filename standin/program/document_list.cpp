/*
 * Reads sales, line and remark records through the Tarvok calls and turns them into rows of wide
 * text, then formats such rows as a fixed-width table. ReadDocumentList and ReadWzNotes share
 * ReadHeader, which makes further reads to count a document's lines. Nothing is cached: a new
 * call, FindDocument included, reads the whole list again, so earlier rows are snapshots that do
 * not follow later changes.
 */
#include "document_list.h"

#include <cstring>

#include "host_text.h"
#include "tarvok_control.h"

namespace tarvokhost {
namespace {

using Record = std::vector<unsigned char>;

std::wstring TextField(const Record &record, size_t offset, size_t width) {
  return FromMazovia(TarvokTextAt(record.data(), offset, width));
}

int32_t IntField(const Record &record, size_t offset) { return TarvokValueAt<int32_t>(record.data(), offset); }

// Calls TarvokReadLines twice, first without a buffer to learn the number of records, then to fill
// one of that size. A count of zero or below gives 0.
int32_t CountingLines(int32_t documentId) {
  int32_t n = TarvokReadLines(documentId, nullptr, 0);
  if (n <= 0) return 0;
  std::vector<unsigned char> records(static_cast<size_t>(n) * TARVOK_LINE_RECORD);
  // The second result replaces the first and bounds the loop, so a negative one leaves the count
  // at 0.
  n = TarvokReadLines(documentId, records.data(), n);
  int32_t counting = 0;
  for (int32_t i = 0; i < n; ++i) {
    // The comparison adds 1 for a nonzero status, whatever its value; record i starts at i *
    // TARVOK_LINE_RECORD.
    counting += TarvokValueAt<int16_t>(records.data(), static_cast<size_t>(i) * TARVOK_LINE_RECORD + TARVOK_LINE_STATUS) != 0;
  }
  return counting;
}

std::wstring Remark(int32_t documentId) {
  std::vector<char> text(TARVOK_REMARK_RECORD);
  if (!TarvokReadRemark(documentId, text.data(), static_cast<int32_t>(text.size()))) return std::wstring();
  // strnlen stops at the buffer's end, so a remark that fills it without a terminator is still
  // read within bounds.
  return FromMazovia(std::string_view(text.data(), strnlen(text.data(), text.size())));
}

// What a document and a WZ note show alike: both use the sales-record layout.
template <typename Shown>
void ReadHeader(const Record &r, Shown &shown) {
  shown.id = IntField(r, TARVOK_SALES_DOCUMENT_ID);
  shown.number = TextField(r, TARVOK_SALES_NUMBER, TARVOK_SALES_NUMBER_WIDTH);
  shown.customer = TextField(r, TARVOK_SALES_CUSTOMER, TARVOK_SALES_CUSTOMER_WIDTH);
  shown.issued = TextField(r, TARVOK_SALES_ISSUE_DATE, TARVOK_SALES_DATE_WIDTH);
  // Needs shown.id, so it has to come after the id has been read.
  shown.lines = CountingLines(shown.id);
  shown.netTotal = IntField(r, TARVOK_SALES_NET_TOTAL);
}

}  // namespace

std::vector<DocumentRow> ReadDocumentList() {
  std::vector<DocumentRow> rows;
  const int32_t cursor = TarvokCursor();
  for (int32_t p = 0; p < TarvokListCount(); ++p) {
    Record r(TARVOK_SALES_RECORD);
    // A record that cannot be read is left out, so a row's index in the result can be lower than
    // its position; use position to address the host's list.
    if (TarvokReadListRecord(p, r.data()) != 0) continue;
    DocumentRow row;
    row.position = p;
    ReadHeader(r, row);
    row.remark = Remark(row.id);
    row.cursor = p == cursor;
    rows.push_back(row);
  }
  return rows;
}

int32_t FindDocument(const std::wstring &number) {
  for (const DocumentRow &row : ReadDocumentList())
    if (row.number == number) return row.position;
  return -1;
}

// Works on the absolute value and puts the sign back last. For -123456789 the whole part "1234567"
// gets spaces before index 4 and then 1, which gives "-1 234 567,89".
std::wstring Money(int32_t grosze) {
  bool negative = grosze < 0;
  // Widened before the minus, because the lowest int32_t has no positive counterpart in 32 bits.
  long long value = negative ? -static_cast<long long>(grosze) : grosze;
  std::wstring whole = std::to_wstring(value / 100);
  for (size_t at = whole.size(); at > 3; at -= 3) whole.insert(at - 3, L" ");
  wchar_t cents[4];
  swprintf(cents, 4, L"%02lld", value % 100);
  return (negative ? L"-" : L"") + whole + L"," + cents;
}

std::wstring PadRight(std::wstring text, size_t width) {
  size_t n = Columns(text);
  if (n < width) text.append(width - n, L' ');
  return text;
}

std::wstring PadLeft(std::wstring text, size_t width) {
  size_t n = Columns(text);
  if (n < width) text.insert(0, width - n, L' ');
  return text;
}

std::wstring Cut(const std::wstring &text, size_t width) {
  if (Columns(text) <= width) return text;
  // Without this test width - 1 would wrap around to a huge length. With width 4, "abcdef" becomes
  // "abc" and the ellipsis.
  if (width == 0) return std::wstring();
  return text.substr(0, width - 1) + L"\u2026";
}

std::vector<std::wstring> ListTable(const std::vector<DocumentRow> &rows, size_t remarkWidth) {
  auto line = [&](const std::wstring &mark, const std::wstring &position, const std::wstring &number,
                  const std::wstring &customer, const std::wstring &issued, const std::wstring &lines,
                  const std::wstring &net, const std::wstring &remark) {
    // Number and customer are cut and then padded, so a long one cannot shift the columns after
    // it. The fixed part takes 73 columns when no padded field overflows, and the remark follows
    // it unpadded.
    return PadRight(mark, 2) + PadLeft(position, 3) + L"  " + PadRight(Cut(number, 16), 16) + L"  " +
           PadRight(Cut(customer, 16), 16) + L"  " + PadRight(issued, 8) + L"  " + PadLeft(lines, 5) + L"  " +
           PadLeft(net, 11) + L"  " + Cut(remark, remarkWidth);
  };
  std::vector<std::wstring> table;
  table.push_back(line(L"", L"", L"Number", L"Customer", L"Issued", L"Lines", L"Net total", L"Remark"));
  // Positions count from 0 in the rows but from 1 in the table.
  for (const DocumentRow &r : rows)
    table.push_back(line(r.cursor ? L">" : L"", std::to_wstring(r.position + 1), r.number, r.customer, r.issued,
                         std::to_wstring(r.lines), Money(r.netTotal), r.remark));
  return table;
}

std::vector<WzNote> ReadWzNotes() {
  std::vector<WzNote> notes;
  for (int32_t i = 0; i < TarvokWzCount(); ++i) {
    Record r(TARVOK_SALES_RECORD);
    if (TarvokReadWz(i, r.data()) != 0) continue;
    WzNote note;
    ReadHeader(r, note);
    note.invoicedInto = IntField(r, TARVOK_SALES_INVOICED_INTO);
    notes.push_back(note);
  }
  return notes;
}

// The pointer returned points into notes, so it holds only while that vector lives and is not
// changed; null means no such id.
const WzNote *FindWzNote(const std::vector<WzNote> &notes, int32_t id) {
  for (const WzNote &note : notes)
    if (note.id == id) return &note;
  return nullptr;
}

}  // namespace tarvokhost
