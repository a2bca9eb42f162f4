/*
 * Checks the POSIX side of the Windows error codes in both directions, from a code to its text and
 * from an errno to its code. Two parameterized suites walk tables of pairs, while plain tests
 * cover codes without a text and the stored last error. The tables are not mirror images: several
 * codes can share one errno's text, and several errnos can map to one code.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <ostream>
#include <string>
#include <thread>

#include "platform/WideText.h"
#include "platform/WindowsError.h"
#include "platform/posix/ErrnoMapping.h"

namespace kestova {
namespace {

// strerror's wording depends on the C library and the locale, so expected texts are built at run
// time and never spelled out here.
std::wstring HostText(int error_number) { return FromUtf8(std::strerror(error_number)); }

struct TextCase {
  WindowsErrorCode code;
  int error_number;
};

// GoogleTest finds this by argument-dependent lookup; without it a failing case would be shown as
// raw bytes.
void PrintTo(const TextCase& c, std::ostream* os) {
  *os << "code " << c.code << ", errno " << c.error_number;
}

class WindowsErrorTextPosixTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(WindowsErrorTextPosixTest, IsTheHostTextOfTheNearestErrno) {
  const std::wstring text = WindowsErrorText(GetParam().code);
  // Keeps two empty strings from passing as a match in the comparison below.
  EXPECT_FALSE(text.empty());
  EXPECT_EQ(text, HostText(GetParam().error_number));
}

INSTANTIATE_TEST_SUITE_P(Codes, WindowsErrorTextPosixTest,
                         ::testing::Values(TextCase{win_error::kFileNotFound, ENOENT},
                                           TextCase{win_error::kAccessDenied, EACCES},
                                           TextCase{win_error::kTimeout, ETIMEDOUT},
                                           TextCase{win_error::kSharingViolation, EBUSY},
                                           TextCase{win_error::kOperationAborted, ECANCELED},
                                           TextCase{win_error::kIoPending, EINPROGRESS},
                                           TextCase{win_error::kDeviceNotConnected, ENODEV},
                                           // Codes that only borrow another errno's text.
                                           TextCase{win_error::kBusy, EBUSY},
                                           TextCase{win_error::kReadFault, EIO}),
                         [](const ::testing::TestParamInfo<TextCase>& info) {
                           // GoogleTest refuses duplicate names within a suite, so a code can
                           // stand in the table only once.
                           return "Code" + std::to_string(info.param.code);
                         });

// An unknown code such as 12345 gives no text, not strerror's wording for an unknown number.
TEST(WindowsErrorTextPosix, IsEmptyWithoutAHostText) {
  EXPECT_EQ(WindowsErrorText(0), L"");
  EXPECT_EQ(WindowsErrorText(win_error::kWaitFailed), L"");
  EXPECT_EQ(WindowsErrorText(4294967295u), L"");
  EXPECT_EQ(WindowsErrorText(win_error::kHandleEof), L"");
  EXPECT_EQ(WindowsErrorText(12345), L"");
}

struct ErrnoCase {
  int error_number;
  WindowsErrorCode code;
};

void PrintTo(const ErrnoCase& c, std::ostream* os) {
  *os << "errno " << c.error_number << ", code " << c.code;
}

class WindowsErrorFromErrnoTest : public ::testing::TestWithParam<ErrnoCase> {};

TEST_P(WindowsErrorFromErrnoTest, MapsToTheNearestCode) {
  EXPECT_EQ(posix::WindowsErrorFromErrno(GetParam().error_number), GetParam().code);
}

// The mapping loses detail: EPERM becomes kAccessDenied, whose text in the table above is that of
// EACCES.
INSTANTIATE_TEST_SUITE_P(
    Errnos, WindowsErrorFromErrnoTest,
    ::testing::Values(
        ErrnoCase{0, 0}, ErrnoCase{ENOENT, win_error::kFileNotFound},
        ErrnoCase{EACCES, win_error::kAccessDenied}, ErrnoCase{EPERM, win_error::kAccessDenied},
        ErrnoCase{EROFS, win_error::kAccessDenied}, ErrnoCase{ETIMEDOUT, win_error::kTimeout},
        ErrnoCase{EBUSY, win_error::kSharingViolation},
        // An errno that lends its text to several codes maps to its first one.
        ErrnoCase{EIO, win_error::kGenFailure}, ErrnoCase{EEXIST, win_error::kFileExists},
        ErrnoCase{ENODEV, win_error::kDeviceNotConnected},
        ErrnoCase{ENXIO, win_error::kDeviceNotConnected}, ErrnoCase{ENOSPC, win_error::kDiskFull},
        ErrnoCase{EISDIR, win_error::kDirectory}, ErrnoCase{EINTR, win_error::kOperationAborted},
        // An errno without a row is a general failure, never success.
        ErrnoCase{EXDEV, win_error::kGenFailure}, ErrnoCase{99999, win_error::kGenFailure}),
    [](const ::testing::TestParamInfo<ErrnoCase>& info) {
      return "Errno" + std::to_string(info.param.error_number);
    });

TEST(LastWindowsErrorPosix, IsKeptPerThread) {
  EXPECT_EQ(posix::SetLastWindowsErrorFromErrno(EACCES), win_error::kAccessDenied);
  EXPECT_EQ(LastWindowsError(), win_error::kAccessDenied);
  EXPECT_EQ(LastWindowsErrorText(), HostText(EACCES));

  // Starts at 1 so that the 0 expected below can only come from the new thread's own read.
  WindowsErrorCode seen_by_other = 1;
  std::thread other([&] {
    seen_by_other = LastWindowsError();
    SetLastWindowsError(win_error::kTimeout);
  });
  // After the join, reading seen_by_other is no race, and the other thread's kTimeout is already
  // stored when this thread's code is checked again.
  other.join();
  EXPECT_EQ(seen_by_other, 0u);
  EXPECT_EQ(LastWindowsError(), win_error::kAccessDenied);

  SetLastWindowsError(0);
  EXPECT_EQ(LastWindowsErrorText(), L"");
}

}  // namespace
}  // namespace kestova
