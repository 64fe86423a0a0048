// The delivery-note import seen from a host: the stand-in TARVOK.DLL with its
// sales-documents screen on a fresh copy of the sample data folder, the real
// plug-in loaded and started afresh for each test, commands given the way the
// screen gives them, and the host calls read back from the stand-in's log and
// compared with tables of expected calls.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "expected_calls.h"
#include "loaded_plugin.h"
#include "plugin_texts.h"
#include "standin_ordinals.h"
#include "tarvok_control.h"

// What the host puts in the upper half of every 16-bit value it passes or
// returns in a 32-bit slot, unless a test chooses otherwise: only the low
// half may count.
inline constexpr uint16_t kUpperHalfGarbage = 0xA5A5;

// ---- expected calls ---------------------------------------------------------

// HostMessage(caption, text, flags) with both texts byte for byte.
ExpectedCall Message(const std::string &caption, const std::string &text, uint32_t flags);

// ---- the log ---------------------------------------------------------------

// The plug-in's calls but the handler's lookup of the remarks table (table
// 62), where a test is about something else.
std::vector<LogEntry> PluginCallsButRemarksLookup();
// The plug-in's calls that follow the host's own table handler's return.
std::vector<LogEntry> PluginCallsAfterHostHandler();
int CountOf(const std::vector<LogEntry> &calls, int32_t ordinal);
// The host's own table handler ran once, with the eleven values of the
// command the host gave, each as the full 32-bit slot.
::testing::AssertionResult PassedOnOnceUnchanged();

// ---- records ------------------------------------------------------------------

using Record = std::vector<uint8_t>;

Record SalesRecord(const std::string &number, const std::string &customer, const std::string &issueDate,
                   const std::string &saleDate, int32_t customerNumber, int32_t documentId);
// Field accessors: tarvok_layout.h.  SetText writes the whole text with its
// terminator, past the field when it is longer.
void SetText(Record *record, size_t offset, const std::string &text);
bool IsBlank(const Record &record);
// A line record whose status decides whether the host counts it as a line.
Record LineRecord(int16_t status);

// The record buffer of a host table object (its pointer at offset 8).
uint32_t RecordBufferOf(uint32_t table);

// Every record of the sales file, in file order.
std::vector<Record> SalesFile();
Record ListRecord(int32_t position);

// ---- the fixture -----------------------------------------------------------------

class WzImportTest : public ::testing::Test {
 protected:
  // Tests of the start itself have the plug-in loaded in SetUp, not started.
  explicit WzImportTest(bool startInSetUp = true) : startInSetUp_(startInSetUp) {}
  void SetUp() override;
  void TearDown() override;

  // Entry 30001 as the host calls it to start and to stop the plug-in; an
  // exception that ends the call fails the test.
  int32_t Start();
  int32_t Stop();
  HMODULE PluginModule() const { return plugin_.module(); }

  // Gives a command on the sales-documents screen as the host does; a
  // structured exception that ends it fails the test.
  int32_t GiveCommand(int32_t command, int32_t subcode = 0);
  // The same, returning the exception code (0 for a normal return).
  DWORD GiveCommandGuarded(int32_t command, int32_t subcode, int32_t *result);

  // List positions of sample documents, found from the data: the reserved
  // invoice (an invoice without line records), an invoice whose first line
  // record counts, and a document with a remark and one without.
  int32_t ReservedInvoice() const;
  int32_t InvoiceWithLines() const;
  int32_t DocumentWithRemark() const;
  int32_t DocumentWithoutRemark() const;
  void PutCursorOn(int32_t position);
  // The three list positions of the table object that place the cursor.
  void SetListPositions(int32_t screenTop, int32_t firstShown, int32_t cursorRow);

  // The list entry under the cursor points at this image from now on (a
  // record of the test's own in place of the host's copy of the file record)
  // until the host builds its list again.
  void ShowInPlaceOfCursorRecord(const Record &image);

  TarvokCommandArgs Args() const;
  uint8_t *SalesTableObject() const;
  uint8_t *SalesBuffer() const;
  int16_t SalesTableValue() const;

  // A fetch on the cursor's document that the user answers yes and that
  // ends with dialog 350 declined: the fetch is armed and stays so.
  void ArmFetch();

  // What the user says when no answer is queued: the prompter takes every
  // question (TarvokPrompter's contract); DefaultAnswer is what the host's
  // user says without one.
  void SetPrompter(std::function<int32_t(TarvokQuestion &)> prompter);
  static int32_t DefaultAnswer(const TarvokQuestion &question);

 private:
  static int32_t CallPrompter(TarvokQuestion *question, void *context);

  bool startInSetUp_;
  LoadedPlugin plugin_;
  std::string folder_;
  std::function<int32_t(TarvokQuestion &)> prompter_;
  Record image_;  // shown in place of the cursor's record
};

// The host calls of the refresh that follows a confirmed fetch, with the
// list's count as the host's reload left it.
std::vector<ExpectedCall> RefreshSequence(const TarvokCommandArgs &args, int32_t countAfterReload);
