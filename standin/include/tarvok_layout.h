/* The stand-in host's view of the program's codes and layouts: table and
 * record sizes, the table object's and records' field offsets, text widths
 * (with the terminator), and the accessors that read and write them.  Tests,
 * the benchmark and the host program take every offset and width from here.
 * The plug-in's own view is host/host_objects.h.
 */
#ifndef TARVOK_LAYOUT_H
#define TARVOK_LAYOUT_H

#define TARVOK_LEVEL 112
#define TARVOK_ANSWER_YES 0x5001 /* also OK; the dialog callbacks' "yes" */
#define TARVOK_ANSWER_NO 0x5002
#define TARVOK_TEMPLATE_ACCEPTED 13
#define TARVOK_FILL_FIELDS (-2) /* eventCode asking a dialog callback to fill its fields */

#define TARVOK_TABLE_SALES 44
#define TARVOK_TABLE_LINES 45
#define TARVOK_TABLE_REMARKS 62
#define TARVOK_SALES_RECORD 980
#define TARVOK_LINE_RECORD 298
#define TARVOK_REMARK_RECORD 2807
#define TARVOK_REMARKS_STORAGE 25624 /* what the plug-in gives each remarks object */

#define TARVOK_COMMAND_FETCH_WZ 0x4300
#define TARVOK_COMMAND_DOCUMENT 13
#define TARVOK_SUBCODE_REMARK 35

/* Host table object: the offsets are the contract with the plug-in. */
#define TARVOK_TABLE_VALUE 0        /* int16, handed to the remarks object (the table number) */
#define TARVOK_TABLE_RECORD_SIZE 6  /* int16 */
#define TARVOK_TABLE_BUFFER 8       /* record buffer pointer */
#define TARVOK_TABLE_LIST_INFO 12   /* int32, set by HostSetListInfo */
#define TARVOK_TABLE_SCREEN_TOP 80  /* int32: screen row where the list begins */
#define TARVOK_TABLE_FIRST_SHOWN 84 /* int32: list position shown in that row */
#define TARVOK_TABLE_CURSOR_ROW 88  /* int32: screen row of the cursor */
#define TARVOK_TABLE_HANDLER 104    /* the table's command handler */
#define TARVOK_TABLE_OBJECT 108

/* Sales-documents record (980 bytes); WZ notes use the same layout. */
#define TARVOK_SALES_KIND 0           /* int16: TARVOK_KIND_* */
#define TARVOK_SALES_NUMBER 2         /* text, at most 16 characters */
#define TARVOK_SALES_NUMBER_WIDTH 17
#define TARVOK_SALES_CUSTOMER 36      /* text, at most 16: the customer's short name */
#define TARVOK_SALES_CUSTOMER_WIDTH 17
#define TARVOK_SALES_CUSTOMER_NAME 53 /* text, at most 63 */
#define TARVOK_SALES_CUSTOMER_NAME_WIDTH 64
#define TARVOK_SALES_ISSUE_DATE 221   /* text, at most 8: "dd.mm.yy" */
#define TARVOK_SALES_DATE_WIDTH 9     /* either date */
#define TARVOK_SALES_SALE_DATE 230    /* text, at most 8 */
#define TARVOK_SALES_INVOICED_INTO 239 /* int32, WZ notes: the document that took it, 0 when free */
#define TARVOK_SALES_NET_TOTAL 243    /* int32, grosze */
#define TARVOK_SALES_CUSTOMER_NO 972  /* int32 */
#define TARVOK_SALES_DOCUMENT_ID 976  /* int32: keys the lines and the remark */
#define TARVOK_KIND_INVOICE 1
#define TARVOK_KIND_RECEIPT 2
#define TARVOK_KIND_WZ 3

/* Line record (298 bytes), one file per document. */
#define TARVOK_LINE_STATUS 0     /* int16: non-zero counts as a line, 0 deleted */
#define TARVOK_LINE_ITEM 2       /* text, at most 40 */
#define TARVOK_LINE_ITEM_WIDTH 41
#define TARVOK_LINE_QUANTITY 44  /* int32 */
#define TARVOK_LINE_PRICE 48     /* int32, grosze */
#define TARVOK_LINE_SOURCE_WZ 52 /* int32: document id of the WZ note it came from */

/* Remark record (2807 bytes). */
#define TARVOK_REMARK_DOCUMENT_ID 0 /* int32 */
#define TARVOK_REMARK_TEXT 2005     /* text up to the record's end */
#define TARVOK_REMARK_TEXT_WIDTH (TARVOK_REMARK_RECORD - TARVOK_REMARK_TEXT)

/* Dialog fields: each as wide as the record field it is filled from. */
#define TARVOK_FIELD_NUMBER 0x410B     /* dialog 350 */
#define TARVOK_FIELD_ISSUE_DATE 0x410E /* dialog 350 */
#define TARVOK_FIELD_SALE_DATE 0x410F  /* dialog 350 */
#define TARVOK_FIELD_CUSTOMER 0x4103   /* dialog 1227 */
#define TARVOK_FIELD_NUMBER_WIDTH TARVOK_SALES_NUMBER_WIDTH
#define TARVOK_FIELD_DATE_WIDTH TARVOK_SALES_DATE_WIDTH
#define TARVOK_FIELD_CUSTOMER_WIDTH TARVOK_SALES_CUSTOMER_WIDTH

#ifdef __cplusplus

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

/* Every named field lies inside its record or object. */
static_assert(TARVOK_TABLE_HANDLER + sizeof(void *) <= TARVOK_TABLE_OBJECT);
static_assert(TARVOK_SALES_NUMBER + TARVOK_SALES_NUMBER_WIDTH <= TARVOK_SALES_CUSTOMER);
static_assert(TARVOK_SALES_CUSTOMER + TARVOK_SALES_CUSTOMER_WIDTH <= TARVOK_SALES_CUSTOMER_NAME);
static_assert(TARVOK_SALES_CUSTOMER_NAME + TARVOK_SALES_CUSTOMER_NAME_WIDTH <= TARVOK_SALES_ISSUE_DATE);
static_assert(TARVOK_SALES_ISSUE_DATE + TARVOK_SALES_DATE_WIDTH <= TARVOK_SALES_SALE_DATE);
static_assert(TARVOK_SALES_SALE_DATE + TARVOK_SALES_DATE_WIDTH <= TARVOK_SALES_INVOICED_INTO);
static_assert(TARVOK_SALES_DOCUMENT_ID + 4 == TARVOK_SALES_RECORD);
static_assert(TARVOK_LINE_ITEM + TARVOK_LINE_ITEM_WIDTH <= TARVOK_LINE_QUANTITY);
static_assert(TARVOK_LINE_SOURCE_WZ + 4 <= TARVOK_LINE_RECORD);

/* A value of type T at a byte offset, read and written without alignment. */
template <class T>
T TarvokValueAt(const void *bytes, size_t offset) {
  T value{};
  memcpy(&value, static_cast<const unsigned char *>(bytes) + offset, sizeof value);
  return value;
}

template <class T>
void TarvokSetValueAt(void *bytes, size_t offset, const T &value) {
  memcpy(static_cast<unsigned char *>(bytes) + offset, &value, sizeof value);
}

/* A text field `width` bytes wide: up to its terminator, at most width - 1
   bytes even when the terminator is missing. */
inline std::string TarvokTextAt(const void *bytes, size_t offset, size_t width) {
  const char *text = static_cast<const char *>(bytes) + offset;
  return std::string(text, strnlen(text, width - 1));
}

/* Cut to width - 1 bytes; the rest of the field zero, as the program writes it. */
inline void TarvokSetTextAt(void *bytes, size_t offset, size_t width, std::string_view text) {
  unsigned char *field = static_cast<unsigned char *>(bytes) + offset;
  size_t n = text.size() < width - 1 ? text.size() : width - 1;
  memcpy(field, text.data(), n);
  memset(field + n, 0, width - n);
}

/* The same on a record held whole: a field that does not lie inside the
   bytes held reads as zero (or empty) and is not written. */
template <class T>
T TarvokValueAt(const std::vector<uint8_t> &record, size_t offset) {
  return offset <= record.size() && sizeof(T) <= record.size() - offset ? TarvokValueAt<T>(record.data(), offset) : T{};
}

template <class T>
void TarvokSetValueAt(std::vector<uint8_t> *record, size_t offset, const T &value) {
  if (offset <= record->size() && sizeof(T) <= record->size() - offset) TarvokSetValueAt(record->data(), offset, value);
}

inline std::string TarvokTextAt(const std::vector<uint8_t> &record, size_t offset, size_t width) {
  if (offset >= record.size()) return std::string();
  return TarvokTextAt(record.data(), offset, width < record.size() - offset ? width : record.size() - offset + 1);
}

#endif

#endif
