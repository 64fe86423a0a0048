// The plug-in reads host records at fixed offsets, so it starts only where the
// host's record sizes are the ones it was built for.
#include "runtime/layout_check.h"

#include <windows.h>

#include <cstring>

#include "host/host_api.h"
#include "runtime/plugin.h"
#include "runtime/texts.h"

LayoutDescriptor *MismatchList;

namespace {

struct CheckedTable {
  int32_t number;
  const char *name;
  LayoutDescriptor descriptor;
  bool filled;               // the sizes seen at the first check serve for good
};

// MismatchList links these descriptors by address, so the rows must stay in static storage.
CheckedTable CheckedTables[] = {
    {kSalesTable, kSalesTableName, {kSalesRecordSize, 0, nullptr, nullptr}, false},
    {kLinesTable, kLinesTableName, {kLineRecordSize, 0, nullptr, nullptr}, false},
    {kRemarksTable, kRemarksTableName, {kRemarkRecordSize, 0, nullptr, nullptr}, false},
};

// Appends to a text that always ends inside its buffer.
class ReportText {
 public:
  // The size must be at least 1, because the terminator is written at once and Add keeps a byte
  // for it.
  ReportText(char *buffer, size_t size) : buffer_(buffer), size_(size) { buffer_[0] = '\0'; }
  void Add(const char *text) {
    // With 3070 characters in a 3072-byte buffer, room is 1, so a longer text is cut to its first
    // byte.
    size_t room = size_ - 1 - length_;
    size_t n = strlen(text);
    if (n > room) n = room;
    memcpy(buffer_ + length_, text, n);
    length_ += n;
    buffer_[length_] = '\0';
  }
  void AddNumber(int32_t value) {
    // Twelve bytes hold the longest value, -2147483648, and its terminator: 11 + 1.
    char digits[12];
    wsprintfA(digits, "%d", value);
    Add(digits);
  }

 private:
  char *buffer_;
  size_t size_;
  size_t length_ = 0;
};

const char *FileNameOf(const char *path) {
  const char *slash = strrchr(path, '\\');
  return slash ? slash + 1 : path;
}

}  // namespace

// Walks by the address of each link, so an empty list and the tail need no separate case. A
// descriptor already listed is left alone, since appending it again would make the list circular.
// Both outcomes return -1.
int32_t AddMismatch(LayoutDescriptor *descriptor) {
  LayoutDescriptor **link = &MismatchList;
  for (; *link; link = &(*link)->next)
    if (*link == descriptor) return -1;
  *link = descriptor;
  return -1;
}

int32_t AddMismatchIfDifferent(LayoutDescriptor *descriptor) {
  if (descriptor->expectedSize == descriptor->hostSize) return 0;
  return AddMismatch(descriptor);
}

int32_t CountMismatches() {
  int32_t count = 0;
  for (LayoutDescriptor *d = MismatchList; d; d = d->next) ++count;
  return count;
}

// May run more than once: host sizes are kept from the first call and the list takes no
// duplicates, so repeating it does not raise the count.
int32_t CheckRecordLayouts() {
  for (CheckedTable &checked : CheckedTables) {
    HostTable *table = HostGetTable(checked.number);
    if (!checked.filled) {
      checked.filled = true;
      checked.descriptor.hostSize = table ? table->recordSize : 0;
      checked.descriptor.tableName = checked.name;
      // Cleared on the first pass only; later this would cut off the rows linked behind it.
      checked.descriptor.next = nullptr;
    }
    AddMismatchIfDifferent(&checked.descriptor);
  }
  return CountMismatches();
}

// The list is empty when the start failed elsewhere, for example when StartPlugin returned on the
// interface level before CheckRecordLayouts ran. The general version message is shown then.
void ShowMismatchReport() {
  char description[sizeof kPluginDescription];
  CopyPluginDescription(description);
  if (!MismatchList) {
    HostMessageF(kVersionsCaption, kVersionsFormat, 0xC001, description, description);
    return;
  }
  char buffer[3072];
  ReportText report(buffer, sizeof buffer);
  report.Add(kReportHeaderStart);
  report.Add(description);
  report.Add(kReportHeaderEnd);
  for (LayoutDescriptor *d = MismatchList; d; d = d->next) {
    report.Add(kReportRowStart);
    report.Add(d->tableName);
    report.Add("\t");
    report.AddNumber(d->expectedSize);
    report.Add("\t");
    if (d->hostSize == 0)
      report.Add(kReportNoTable);
    else
      report.AddNumber(d->hostSize);
    report.Add("\n");
  }
  report.Add(kReportTrailerStart);
  report.Add(FileNameOf(PluginPath));
  report.Add(kReportTrailerEnd);
  HostMessage(kReportCaption, buffer, 0xC001);
}
