/*
 * Captures the lasting state of the data and puts the differences between two captures into words.
 * TakeSnapshot reads the sales records through the control calls, looks up remarks by the ids it
 * finds in them, and takes the profile value from the folder it is given. DataChanges touches no
 * file: it matches records by position and remarks by document id.
 */
#include "data_changes.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

#include "../tarvok/host_texts.h"
#include "host_text.h"
#include "tarvok_control.h"

namespace tarvokhost {
namespace {

using Record = std::vector<unsigned char>;

bool IsBlank(const Record &r) { return std::all_of(r.begin(), r.end(), [](unsigned char b) { return b == 0; }); }

// Needs a full-size record: the id is its last four bytes, 976 to 979, read without a bounds
// check.
int32_t IdOf(const Record &r) { return TarvokValueAt<int32_t>(r.data(), TARVOK_SALES_DOCUMENT_ID); }

std::wstring NumberOf(const Record &r) {
  return FromMazovia(TarvokTextAt(r.data(), TARVOK_SALES_NUMBER, TARVOK_SALES_NUMBER_WIDTH));
}

std::wstring Names(const Record &r) { return NumberOf(r) + L", id " + std::to_wstring(IdOf(r)); }

// Counts from 1 for the reader: index 0 is shown as record 1.
std::wstring RecordName(size_t index) {
  return FromUtf8(tarvok::kSalesFile) + L" record " + std::to_wstring(index + 1);
}

std::wstring Quoted(const std::wstring &text) { return L"\"" + text + L"\""; }

}  // namespace

DataSnapshot TakeSnapshot(const std::string &folder) {
  DataSnapshot s;
  for (int32_t i = 0; i < TarvokFileRecordCount(); ++i) {
    Record r(TARVOK_SALES_RECORD);
    // Stops at the first unreadable record rather than skipping it, so that an index in sales is
    // still the position in the file.
    if (TarvokReadFileRecord(i, r.data()) != 0) break;
    s.sales.push_back(r);
  }
  for (const Record &r : s.sales) {
    // A blanked record would give id 0, which names no document of its own.
    if (IsBlank(r)) continue;
    std::vector<char> text(TARVOK_REMARK_RECORD);
    if (TarvokReadRemark(IdOf(r), text.data(), static_cast<int32_t>(text.size())))
      s.remarks[IdOf(r)] = FromMazovia(std::string_view(text.data(), strnlen(text.data(), text.size())));
  }
  char value[64];
  static const char kAbsent[] = "\x01";  // no stored value is this
  std::string profile = folder + "\\" + tarvok::kProfileFile;
  // The marker comes back only when the key is absent, so a value stored as empty still counts as
  // present.
  GetPrivateProfileStringA("Merokast", "Pytaj", kAbsent, value, sizeof value, profile.c_str());
  s.hasAskSwitch = strcmp(value, kAbsent) != 0;
  if (s.hasAskSwitch) s.askSwitch = value;
  return s;
}

std::vector<std::wstring> DataChanges(const DataSnapshot &before, const DataSnapshot &after) {
  std::vector<std::wstring> changes;
  for (size_t i = 0; i < after.sales.size(); ++i) {
    const Record &now = after.sales[i];
    if (i >= before.sales.size()) {
      changes.push_back(RecordName(i) + L" added: " + Names(now));
    } else if (now != before.sales[i]) {
      // Named from the old bytes, since a blanked record no longer holds its number or id.
      const Record &was = before.sales[i];
      changes.push_back(RecordName(i) + L" (" + Names(was) + L")" +
                        (IsBlank(now) ? L" is now " + std::to_wstring(now.size()) + L" zero bytes"
                                      : L" changed"));
    }
  }
  for (const auto &[id, text] : after.remarks) {
    auto was = before.remarks.find(id);
    if (was == before.remarks.end())
      changes.push_back(L"remark of document id " + std::to_wstring(id) + L" added: " + Quoted(text));
    else if (was->second != text)
      changes.push_back(L"remark of document id " + std::to_wstring(id) + L" is now " + Quoted(text));
  }
  if (after.hasAskSwitch != before.hasAskSwitch || after.askSwitch != before.askSwitch)
    changes.push_back(L"profile value Pytaj in section Merokast (" + FromUtf8(tarvok::kProfileFile) + L"): " +
                      (before.hasAskSwitch ? FromUtf8(before.askSwitch) : L"none") + L" -> " +
                      (after.hasAskSwitch ? FromUtf8(after.askSwitch) : L"none"));
  return changes;
}

}  // namespace tarvokhost
