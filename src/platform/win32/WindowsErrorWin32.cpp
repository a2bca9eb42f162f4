#include <windows.h>

#include "platform/WindowsError.h"

namespace kestova {
namespace {

// Room for the system's message with its terminator; a longer message counts as none, so that a
// composed error text never carries a cut message.
constexpr DWORD kMessageCapacity = 512;

}  // namespace

std::wstring WindowsErrorText(WindowsErrorCode code) {
  if (code == 0) return {};
  wchar_t buffer[kMessageCapacity] = {};
  const DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, code, LANG_USER_DEFAULT,
                                      buffer, kMessageCapacity, nullptr);
  if (length == 0 || length >= kMessageCapacity) return {};
  return CleanSystemMessage(std::wstring(buffer));
}

WindowsErrorCode LastWindowsError() { return GetLastError(); }

void SetLastWindowsError(WindowsErrorCode code) { SetLastError(code); }

}  // namespace kestova
