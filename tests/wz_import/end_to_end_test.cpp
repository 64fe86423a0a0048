// The plug-in's reason to exist, through the stand-in host's real files: a
// reserved invoice receives the WZ notes of its customer, and the document
// that the host's fetch makes takes the reserved invoice's place.
#include <algorithm>

#include "wz_fixture.h"

namespace {

using EndToEndTest = WzImportTest;

struct HeaderTexts {
  std::string number, customer, issueDate, saleDate;
  bool operator==(const HeaderTexts &other) const {
    return number == other.number && customer == other.customer && issueDate == other.issueDate &&
           saleDate == other.saleDate;
  }
};

std::ostream &operator<<(std::ostream &out, const HeaderTexts &h) {
  return out << "{" << h.number << ", " << h.customer << ", " << h.issueDate << ", " << h.saleDate << "}";
}

HeaderTexts HeaderOf(const Record &r) {
  return {TarvokTextAt(r, TARVOK_SALES_NUMBER, TARVOK_SALES_NUMBER_WIDTH), TarvokTextAt(r, TARVOK_SALES_CUSTOMER, TARVOK_SALES_CUSTOMER_WIDTH),
          TarvokTextAt(r, TARVOK_SALES_ISSUE_DATE, TARVOK_SALES_DATE_WIDTH), TarvokTextAt(r, TARVOK_SALES_SALE_DATE, TARVOK_SALES_DATE_WIDTH)};
}

// The free WZ notes of the customer, as the host offers them.
std::vector<int32_t> FreeNotesOf(const std::string &customer) {
  std::vector<int32_t> notes;
  for (int32_t i = 0; i < TarvokWzCount(); ++i) {
    Record wz(TARVOK_SALES_RECORD);
    if (TarvokReadWz(i, wz.data()) == 0 && TarvokTextAt(wz, TARVOK_SALES_CUSTOMER, TARVOK_SALES_CUSTOMER_WIDTH) == customer &&
        TarvokValueAt<int32_t>(wz, TARVOK_SALES_INVOICED_INTO) == 0)
      notes.push_back(TarvokValueAt<int32_t>(wz, TARVOK_SALES_DOCUMENT_ID));
  }
  return notes;
}

TEST_F(EndToEndTest, ReservedInvoiceGivesWayToDocumentMadeFromItsCustomersWzNotes) {
  const int32_t reserved = ReservedInvoice();
  const Record reservedRecord = ListRecord(reserved);
  const HeaderTexts header = HeaderOf(reservedRecord);
  const int32_t reservedId = TarvokValueAt<int32_t>(reservedRecord, TARVOK_SALES_DOCUMENT_ID);
  const std::vector<int32_t> notes = FreeNotesOf(header.customer);
  ASSERT_EQ(notes.size(), 2u) << "the sample data's reserved customer should have two free WZ notes";
  const int32_t count = TarvokListCount();
  const std::vector<Record> before = SalesFile();
  PutCursorOn(reserved);

  // What the user sees in the host's dialogs, and their answers: dialog 350
  // confirmed, every offered note chosen in dialog 1227.
  HeaderTexts seen;
  std::vector<int32_t> offered;
  TarvokQueueMessageAnswer(TARVOK_ANSWER_YES);
  SetPrompter([&](TarvokQuestion &q) {
    if (q.kind == TARVOK_ASK_DIALOG350) {
      seen.number = q.fields[0];
      seen.issueDate = q.fields[1];
      seen.saleDate = q.fields[2];
      return 1;
    }
    if (q.kind == TARVOK_ASK_DIALOG1227) {
      seen.customer = q.fields[0];
      offered.assign(q.candidates, q.candidates + q.candidateCount);
      std::copy(q.candidates, q.candidates + std::min(q.candidateCount, q.chosenMax), q.chosen);
      return std::min(q.candidateCount, q.chosenMax);
    }
    return DefaultAnswer(q);
  });

  GiveCommand(TARVOK_COMMAND_FETCH_WZ);

  EXPECT_EQ(seen, header) << "the dialogs did not open pre-filled with the reserved invoice's texts";
  std::sort(offered.begin(), offered.end());
  EXPECT_EQ(offered, notes);
  std::vector<LogEntry> made = EntriesOf(TARVOK_EVENT_NEW_DOCUMENT);
  ASSERT_EQ(made.size(), 1u) << "the host made no document";
  const int32_t newId = static_cast<int32_t>(made[0].call.args[0]);
  const int32_t newFileRecord = static_cast<int32_t>(made[0].call.args[3]);

  // The new document stands in the reserved invoice's place in the list.
  ASSERT_EQ(TarvokListCount(), count);
  const Record inPlace = ListRecord(reserved);
  EXPECT_EQ(TarvokValueAt<int32_t>(inPlace, TARVOK_SALES_DOCUMENT_ID), newId);
  EXPECT_EQ(HeaderOf(inPlace), header);
  for (int32_t p = 0; p < count; ++p)
    EXPECT_NE(TarvokValueAt<int32_t>(ListRecord(p), TARVOK_SALES_DOCUMENT_ID), reservedId) << "the reserved invoice is still listed";

  // In the data file: the reserved record is 980 zero bytes, the new
  // document follows the old records, and no other record has changed.
  const std::vector<Record> after = SalesFile();
  ASSERT_EQ(after.size(), before.size() + 1);
  EXPECT_EQ(newFileRecord, static_cast<int32_t>(before.size()));
  for (size_t i = 0; i < before.size(); ++i) {
    if (TarvokValueAt<int32_t>(before[i], TARVOK_SALES_DOCUMENT_ID) == reservedId)
      EXPECT_TRUE(IsBlank(after[i])) << "file record " << i << " is the reserved invoice";
    else
      EXPECT_EQ(after[i], before[i]) << "file record " << i;
  }
  EXPECT_EQ(HeaderOf(after.back()), header);
}

}  // namespace
