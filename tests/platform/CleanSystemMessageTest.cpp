#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "platform/WindowsError.h"

namespace kestova {
namespace {

struct MessageCase {
  const wchar_t* message;
  const wchar_t* expected;
};

// The message shows in the test's name: a short text that stays the same from run to run.
void PrintTo(const MessageCase& c, std::ostream* os) {
  *os << ::testing::PrintToString(std::wstring(c.message));
}

class CleanSystemMessageTest : public ::testing::TestWithParam<MessageCase> {};

TEST_P(CleanSystemMessageTest, CutsTheFinalBreakAndBlanksTheOthers) {
  EXPECT_EQ(CleanSystemMessage(GetParam().message), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    LineBreaks, CleanSystemMessageTest,
    ::testing::Values(MessageCase{L"Access is denied.\r\n", L"Access is denied."},
                      MessageCase{L"One.\r\nTwo.", L"One.  Two."},
                      MessageCase{L"One.\nTwo.\r\n", L"One. Two."},
                      // Line feed then carriage return: only the carriage return is final.
                      MessageCase{L"Text\n\r", L"Text "}, MessageCase{L"Text\n", L"Text"},
                      MessageCase{L"Text\r", L"Text"},
                      // Only one final line break goes.
                      MessageCase{L"Text\n\n", L"Text "}, MessageCase{L"\r\n", L""},
                      MessageCase{L"", L""}, MessageCase{L"No break", L"No break"}));

}  // namespace
}  // namespace kestova
