// Faults that the soak found in the stand-in host, each kept from coming back.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "host/calling_forms.h"
#include "standin_log.h"
#include "tarvok_control.h"

namespace {

template <typename Routine>
Routine HostFunction(int ordinal) {
  return reinterpret_cast<Routine>(
      reinterpret_cast<void *>(GetProcAddress(GetModuleHandleA("TARVOK.DLL"), MAKEINTRESOURCEA(ordinal))));
}

class StandinRegression : public ::testing::Test {
 protected:
  void SetUp() override {
    TarvokSetGuardPages(1);
    TarvokReset();
  }
  void TearDown() override {
    TarvokSetGuardPages(0);
    TarvokReset();
  }
};

// A remark that fills its field up to the end of the record, with no
// terminator, as a user's edit may leave it: the host's template dialog read
// it with an unbounded strnlen and faulted in the page behind the buffer.
TEST_F(StandinRegression, TemplateDialogReadsAnUnterminatedRemarkNoFurtherThanItsBuffer) {
  auto getTable = HostFunction<uint8_t *(HOST_FORM_H *)(int32_t)>(52256);
  auto templateDialog = HostFunction<int32_t(HOST_FORM_P *)(const void *, int32_t, char *, int32_t)>(52026);
  ASSERT_TRUE(getTable && templateDialog);
  uint8_t *remarks = getTable(TARVOK_TABLE_REMARKS);
  ASSERT_NE(remarks, nullptr);
  char *record = TarvokValueAt<char *>(remarks, TARVOK_TABLE_BUFFER);
  char *remark = record + TARVOK_REMARK_TEXT;
  const size_t room = TARVOK_REMARK_TEXT_WIDTH;
  memset(remark, 'x', room);
  uint8_t dialogTemplate[32] = {28};  // 28 bytes follow the length; the title at 28 is empty
  TarvokQueueTemplateAnswer(TARVOK_TEMPLATE_ACCEPTED, nullptr);
  TarvokLogClear();

  int32_t result = 0;
  StandinFault fault;
  EXPECT_EQ(CallGuarded([&] { result = templateDialog(dialogTemplate, 1001, remark, 0); }, &fault), 0u)
      << "the host read past the remarks buffer";
  EXPECT_EQ(result & 0xFFFF, TARVOK_TEMPLATE_ACCEPTED);
  std::vector<standin::LogEntry> log = standin::ReadLog();
  ASSERT_EQ(log.size(), 1u);
  const std::string *text = log[0].Text(TARVOK_ROLE_ARG(2));
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->size(), room) << "the remark as the host saw it";
}

}  // namespace
