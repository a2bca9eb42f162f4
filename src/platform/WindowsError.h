#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kestova {

// Windows error codes are the one currency for failures across the core, on every host.
using WindowsErrorCode = std::uint32_t;

namespace win_error {
inline constexpr WindowsErrorCode kSuccess = 0;
inline constexpr WindowsErrorCode kFileNotFound = 2;
inline constexpr WindowsErrorCode kPathNotFound = 3;
inline constexpr WindowsErrorCode kTooManyOpenFiles = 4;
inline constexpr WindowsErrorCode kAccessDenied = 5;
inline constexpr WindowsErrorCode kInvalidHandle = 6;
inline constexpr WindowsErrorCode kNotEnoughMemory = 8;
inline constexpr WindowsErrorCode kInvalidData = 13;
inline constexpr WindowsErrorCode kNotReady = 21;
inline constexpr WindowsErrorCode kWriteFault = 29;
inline constexpr WindowsErrorCode kReadFault = 30;
inline constexpr WindowsErrorCode kGenFailure = 31;
inline constexpr WindowsErrorCode kSharingViolation = 32;
inline constexpr WindowsErrorCode kHandleEof = 38;
inline constexpr WindowsErrorCode kHandleDiskFull = 39;
inline constexpr WindowsErrorCode kNotSupported = 50;
inline constexpr WindowsErrorCode kFileExists = 80;
inline constexpr WindowsErrorCode kInvalidParameter = 87;
inline constexpr WindowsErrorCode kBrokenPipe = 109;
inline constexpr WindowsErrorCode kDiskFull = 112;
inline constexpr WindowsErrorCode kInsufficientBuffer = 122;
inline constexpr WindowsErrorCode kInvalidName = 123;
inline constexpr WindowsErrorCode kDirNotEmpty = 145;
inline constexpr WindowsErrorCode kBusy = 170;
inline constexpr WindowsErrorCode kAlreadyExists = 183;
inline constexpr WindowsErrorCode kFilenameExcedRange = 206;
inline constexpr WindowsErrorCode kWaitTimeout = 258;
inline constexpr WindowsErrorCode kNoMoreItems = 259;
inline constexpr WindowsErrorCode kDirectory = 267;
inline constexpr WindowsErrorCode kOperationAborted = 995;
inline constexpr WindowsErrorCode kIoIncomplete = 996;
inline constexpr WindowsErrorCode kIoPending = 997;
inline constexpr WindowsErrorCode kNoaccess = 998;
inline constexpr WindowsErrorCode kBadDevice = 1200;
inline constexpr WindowsErrorCode kDeviceNotConnected = 1167;
inline constexpr WindowsErrorCode kTimeout = 1460;
// Reported when waiting for a request fails for a reason of its own; the host has no text for it.
inline constexpr WindowsErrorCode kWaitFailed = 0xFFFFFFFFu;
}  // namespace win_error

// The host system's message for a Windows error code, cut to one line (CleanSystemMessage): on
// Windows the system's own message, elsewhere the host's text for the nearest error (the POSIX
// text on Linux). Empty for 0 and for a code the host has no text for, so that a composed message
// ends with its separator.
std::wstring WindowsErrorText(WindowsErrorCode code);

// WindowsErrorText of the calling thread's last Windows error code, taken when it is called.
std::wstring LastWindowsErrorText();

// The calling thread's last Windows error code (GetLastError on Windows; a thread-local value that
// the POSIX backend sets from errno where it fails).
WindowsErrorCode LastWindowsError();
void SetLastWindowsError(WindowsErrorCode code);

// The line-break rule for system messages: a final line feed is removed, then a final carriage
// return; every other carriage return and line feed becomes a blank.
std::wstring CleanSystemMessage(std::wstring message);

}  // namespace kestova
