#include <cerrno>
#include <cstring>
#include <string>

#include "platform/WideText.h"
#include "platform/WindowsError.h"
#include "platform/posix/ErrnoMapping.h"

namespace kestova {
namespace {

thread_local WindowsErrorCode last_windows_error = 0;

struct Pair {
  int error_number;
  WindowsErrorCode code;
};

// errno <-> Windows code. The first row for an errno gives its Windows code; the first row for a
// Windows code gives the errno whose text stands for it. Rows after the first for an errno only
// lend its text to a further Windows code.
constexpr Pair kPairs[] = {
    {ENOENT, win_error::kFileNotFound},
    {ENOTDIR, win_error::kPathNotFound},
    {EMFILE, win_error::kTooManyOpenFiles},
    {ENFILE, win_error::kTooManyOpenFiles},
    {EACCES, win_error::kAccessDenied},
    {EPERM, win_error::kAccessDenied},
    {EROFS, win_error::kAccessDenied},
    {EBADF, win_error::kInvalidHandle},
    {ENOMEM, win_error::kNotEnoughMemory},
    {EILSEQ, win_error::kInvalidData},
    {EAGAIN, win_error::kNotReady},
    {EIO, win_error::kGenFailure},
    {EBUSY, win_error::kSharingViolation},
    {ENOSYS, win_error::kNotSupported},
    {EOPNOTSUPP, win_error::kNotSupported},
    {EEXIST, win_error::kFileExists},
    {EINVAL, win_error::kInvalidParameter},
    {EPIPE, win_error::kBrokenPipe},
    {ENOSPC, win_error::kDiskFull},
    {ENAMETOOLONG, win_error::kFilenameExcedRange},
    {ENOTEMPTY, win_error::kDirNotEmpty},
    {EISDIR, win_error::kDirectory},
    {ECANCELED, win_error::kOperationAborted},
    {EINTR, win_error::kOperationAborted},
    {EDQUOT, win_error::kDiskFull},
    {ERANGE, win_error::kInsufficientBuffer},
    {EINPROGRESS, win_error::kIoPending},
    {EFAULT, win_error::kNoaccess},
    {ENODEV, win_error::kDeviceNotConnected},
    {ENXIO, win_error::kDeviceNotConnected},
    {ETIMEDOUT, win_error::kTimeout},
    // Texts only.
    {EIO, win_error::kWriteFault},
    {EIO, win_error::kReadFault},
    {ENOSPC, win_error::kHandleDiskFull},
    {EINVAL, win_error::kInvalidName},
    {EBUSY, win_error::kBusy},
    {EEXIST, win_error::kAlreadyExists},
    {ETIMEDOUT, win_error::kWaitTimeout},
    {EINPROGRESS, win_error::kIoIncomplete},
    {ENODEV, win_error::kBadDevice},
};

// strerror_r returns the text (GNU) or a status with the text in the buffer (XSI). Overloads pick
// the flavour: a discarded branch of `if constexpr` is still compiled outside a template, so it
// cannot serve both.
[[maybe_unused]] const char* StrerrorText(char* result, const char* /*buffer*/) { return result; }
[[maybe_unused]] const char* StrerrorText(int result, const char* buffer) {
  return result == 0 ? buffer : nullptr;
}

}  // namespace

namespace posix {

WindowsErrorCode WindowsErrorFromErrno(int error_number) {
  if (error_number == 0) return 0;
  for (const Pair& p : kPairs) {
    if (p.error_number == error_number) return p.code;
  }
  return win_error::kGenFailure;
}

int ErrnoFromWindowsError(WindowsErrorCode code) {
  for (const Pair& p : kPairs) {
    if (p.code == code) return p.error_number;
  }
  return 0;
}

WindowsErrorCode SetLastWindowsErrorFromErrno(int error_number) {
  last_windows_error = WindowsErrorFromErrno(error_number);
  return last_windows_error;
}

}  // namespace posix

std::wstring WindowsErrorText(WindowsErrorCode code) {
  if (code == 0) return {};
  const int error_number = posix::ErrnoFromWindowsError(code);
  if (error_number == 0) return {};
  char buffer[256] = {};
  const char* text = StrerrorText(strerror_r(error_number, buffer, sizeof buffer), buffer);
  if (text == nullptr || *text == '\0') return {};
  return CleanSystemMessage(FromUtf8(text));
}

WindowsErrorCode LastWindowsError() { return last_windows_error; }

void SetLastWindowsError(WindowsErrorCode code) { last_windows_error = code; }

}  // namespace kestova
