#include <windows.h>

#include "platform/WindowsError.h"
#include "platform/win32/SystemMessage.h"

namespace kestova {
namespace {

// Room for the system's message with its terminator; a longer message counts as none, so that a
// composed error text never carries a cut message.
constexpr DWORD kMessageCapacity = 512;

}  // namespace

std::wstring WindowsErrorText(WindowsErrorCode code) {
  if (code == 0) return {};
  wchar_t buffer[kMessageCapacity] = {};
  const DWORD length = FormatMessageW(kSystemMessageFlags, nullptr, code, LANG_USER_DEFAULT, buffer,
                                      kMessageCapacity, nullptr);
  if (length == 0 || length >= kMessageCapacity) return {};
  return CleanSystemMessage(std::wstring(buffer));
}

std::wstring AllocatedSystemMessage(DWORD code) {
  wchar_t* message = nullptr;
  const DWORD length =
      FormatMessageW(kSystemMessageFlags | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr, code,
                     LANG_USER_DEFAULT, reinterpret_cast<wchar_t*>(&message), 0, nullptr);
  std::wstring text;
  if (length != 0 && message != nullptr) text.assign(message, length);
  if (message != nullptr) LocalFree(message);
  return text;
}

WindowsErrorCode LastWindowsError() { return GetLastError(); }

void SetLastWindowsError(WindowsErrorCode code) { SetLastError(code); }

}  // namespace kestova
