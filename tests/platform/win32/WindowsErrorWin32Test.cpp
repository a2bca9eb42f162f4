#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "platform/WindowsError.h"
#include "platform/win32/SystemMessage.h"

namespace kestova {
namespace {

// The system's message as FormatMessageW itself returns it. The texts depend on the system's
// language (and differ between Wine and Windows), so tests compare with this, never with words.
std::wstring SystemMessage(DWORD code) {
  wchar_t buffer[512] = {};
  const DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                      nullptr, code, LANG_USER_DEFAULT, buffer, 512, nullptr);
  return std::wstring(buffer, length);
}

TEST(WindowsErrorTextTest, IsTheSystemMessageWithoutItsFinalLineBreak) {
  for (const DWORD code : {ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED, ERROR_TIMEOUT}) {
    SCOPED_TRACE(code);
    std::wstring expected = SystemMessage(code);
    ASSERT_FALSE(expected.empty());
    ASSERT_EQ(expected.back(), L'\n') << "the system ends its messages with a line break";
    expected.pop_back();
    if (!expected.empty() && expected.back() == L'\r') expected.pop_back();
    ASSERT_EQ(expected.find_first_of(L"\r\n"), std::wstring::npos)
        << "this code's message has an inner line break; pick another code";

    EXPECT_EQ(WindowsErrorText(code), expected);
  }
}

// Without insert arguments the system gives no text at all for a message that has an insert
// unless it is told to leave the insert as it stands: a library built for another processor (193)
// would be reported with nothing after the separator.
TEST(WindowsErrorTextTest, AMessageWithAnInsertKeepsItsText) {
  const std::wstring message = SystemMessage(ERROR_BAD_EXE_FORMAT);
  ASSERT_NE(message.find(L"%1"), std::wstring::npos) << "193's message has no insert here";

  EXPECT_EQ(WindowsErrorText(ERROR_BAD_EXE_FORMAT), CleanSystemMessage(message));
  EXPECT_EQ(AllocatedSystemMessage(ERROR_BAD_EXE_FORMAT), message);
}

TEST(WindowsErrorTextTest, IsEmptyForSuccessAndForACodeWithoutMessage) {
  EXPECT_EQ(WindowsErrorText(0), L"");
  ASSERT_TRUE(SystemMessage(0xFFFFFFFFu).empty()) << "the system has a message for 0xFFFFFFFF";
  EXPECT_EQ(WindowsErrorText(0xFFFFFFFFu), L"");
}

TEST(WindowsErrorTextTest, LastErrorIsTheThreadsOwn) {
  for (const DWORD code : {ERROR_ACCESS_DENIED, ERROR_TIMEOUT}) {
    SCOPED_TRACE(code);
    SetLastWindowsError(code);
    EXPECT_EQ(GetLastError(), code);
    SetLastError(code);
    EXPECT_EQ(LastWindowsError(), code);
    EXPECT_EQ(LastWindowsErrorText(), WindowsErrorText(code));
  }
}

}  // namespace
}  // namespace kestova
