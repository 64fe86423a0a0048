// The screen's document list and its cursor: the rows and record images the
// host hands a command, made anew from the sales file for every change, and
// the cursor that follows its document through them.
#include <stdio.h>

#include <algorithm>

#include "host_state.h"

namespace tarvok {
namespace {

SalesScreen screen;
constexpr int32_t kPageRows = 20;

// Puts the cursor's screen rows on a list position; remember: the document
// there becomes the one the cursor follows.
void SetCursorRows(int32_t position, bool remember) {
  HostTable *t = SalesTable().object;
  if (position >= screen.count) position = screen.count - 1;
  if (position < 0) position = 0;
  t->firstShown = position - position % kPageRows;
  t->cursorRow = t->screenTop + position - t->firstShown;
  const uint8_t *image = position < screen.count ? screen.images[static_cast<size_t>(position)] : nullptr;
  if (!remember || !image) return;
  screen.cursorNumber = TarvokTextAt(image, TARVOK_SALES_NUMBER, TARVOK_SALES_NUMBER_WIDTH);
  screen.cursorDocument = TarvokValueAt<int32_t>(image, TARVOK_SALES_DOCUMENT_ID);
}

// After a reload: on the followed document while it is listed, else at the
// same position until the list is arranged.
void KeepCursorOnReload(int32_t oldPosition) {
  for (int32_t p = 0; p < screen.count; ++p) {
    const uint8_t *image = screen.images[static_cast<size_t>(p)];
    if (image && TarvokValueAt<int32_t>(image, TARVOK_SALES_DOCUMENT_ID) == screen.cursorDocument)
      return PlaceCursor(p);
  }
  SetCursorRows(oldPosition, false);
}

// The list as read from the file: every record that is not blank, in file
// order.
void ReadList() {
  screen.fileIndex.clear();
  int32_t n = SalesRecordCount();
  for (int32_t i = 0; i < n; ++i) {
    SalesRecord record = SalesRecordAt(i);
    if (!record.empty() && !IsBlank(record)) screen.fileIndex.push_back(i);
  }
}

void FreeRows() {
  for (uint8_t *image : screen.images) HostRelease(image);
  screen.images.clear();
  HostRelease(screen.rows);
  screen.rows = nullptr;
}

}  // namespace

SalesScreen &Screen() { return screen; }

bool IsScreenStream(const FILE *stream) { return stream && stream == screen.stream; }

TableSlot &SalesTable() { return *FindTable(TARVOK_TABLE_SALES); }

bool IsOwnScreen(const HostTable *table, const FILE *stream) {
  return IsScreenStream(stream) && table == SalesTable().object;
}

int32_t CursorPosition() {
  const HostTable *t = SalesTable().object;
  return t->firstShown + t->cursorRow - t->screenTop;
}

void PlaceCursor(int32_t position) { SetCursorRows(position, true); }

// The rows array and the record images of the list, each through the host's
// allocator.
void RebuildRows() {
  FreeRows();
  screen.count = static_cast<int32_t>(screen.fileIndex.size());
  screen.rows = static_cast<uint8_t **>(HostAllocate(screen.fileIndex.size() * sizeof(uint8_t *)));
  for (size_t p = 0; p < screen.fileIndex.size(); ++p) {
    auto *image = static_cast<uint8_t *>(HostAllocate(TARVOK_SALES_RECORD));
    if (image) ReadSalesRecord(screen.fileIndex[p], image, TARVOK_SALES_RECORD);
    screen.images.push_back(image);
    if (screen.rows) screen.rows[p] = image;
  }
}

void ReloadList() {
  int32_t cursor = CursorPosition();
  ReadList();
  RebuildRows();
  KeepCursorOnReload(cursor);
}

// By document number, then by id.  The cursor stays on its document, or,
// when that has gone, moves to the one that now stands in its place.
void ArrangeList() {
  struct Key {
    std::string number;
    int32_t documentId;
    int32_t fileIndex;
    bool operator<(const Key &o) const { return number != o.number ? number < o.number : documentId < o.documentId; }
  };
  std::vector<Key> keys;
  for (int32_t index : screen.fileIndex) {
    SalesRecord record = SalesRecordAt(index);
    if (record.empty()) continue;
    keys.push_back({TarvokTextAt(record, TARVOK_SALES_NUMBER, TARVOK_SALES_NUMBER_WIDTH),
                    TarvokValueAt<int32_t>(record, TARVOK_SALES_DOCUMENT_ID), index});
  }
  std::stable_sort(keys.begin(), keys.end());
  screen.fileIndex.clear();
  for (const Key &k : keys) screen.fileIndex.push_back(k.fileIndex);
  RebuildRows();
  Key followed{screen.cursorNumber, screen.cursorDocument, 0};
  PlaceCursor(static_cast<int32_t>(std::lower_bound(keys.begin(), keys.end(), followed) - keys.begin()));
}

void OpenScreen(const std::string &folder, FILE *stream) {
  screen.folder = folder;
  screen.stream = stream;
  ReadList();
  RebuildRows();
  ArrangeList();
  PlaceCursor(0);
}

void CloseScreen() {
  FreeRows();
  screen.fileIndex.clear();
  screen.count = 0;
  screen.cursorNumber.clear();
  screen.cursorDocument = 0;
  if (screen.stream) fclose(screen.stream);
  screen.stream = nullptr;
  screen.folder.clear();
}

}  // namespace tarvok
