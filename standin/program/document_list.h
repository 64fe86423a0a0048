// The host's document list as a person reads it: one row per listed
// document, from the stand-in's list and its files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarvokhost {

struct DocumentRow {
  int32_t position = 0;  // in the host's list, from 0
  int32_t id = 0;
  std::wstring number, customer, issued;
  int32_t lines = 0;     // line records that count (not deleted)
  int32_t netTotal = 0;  // grosze
  std::wstring remark;   // empty when the document has none
  bool cursor = false;
};

std::vector<DocumentRow> ReadDocumentList();

// The list position of the document with that number, or -1.
int32_t FindDocument(const std::wstring &number);

// The list as a table: a heading line, then one line per row, the cursor's
// row marked; the remark is cut to remarkWidth columns.
std::vector<std::wstring> ListTable(const std::vector<DocumentRow> &rows, size_t remarkWidth);
std::wstring Money(int32_t grosze);  // "1 234,56"
std::wstring PadRight(std::wstring text, size_t width);
std::wstring PadLeft(std::wstring text, size_t width);
// At most width columns; a cut text ends in an ellipsis.
std::wstring Cut(const std::wstring &text, size_t width);

// The free WZ notes the host offers for a customer, as it shows them.
struct WzNote {
  int32_t id = 0;
  std::wstring number, customer, issued;
  int32_t lines = 0;
  int32_t netTotal = 0;
  int32_t invoicedInto = 0;
};
std::vector<WzNote> ReadWzNotes();
const WzNote *FindWzNote(const std::vector<WzNote> &notes, int32_t id);

}  // namespace tarvokhost
