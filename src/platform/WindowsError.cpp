/*
 * Brings system messages into one-line form and gets the text for the calling thread's last error.
 */
#include "platform/WindowsError.h"

namespace kestova {

std::wstring CleanSystemMessage(std::wstring message) {
  // The line feed goes first, so that a final CR LF disappears whole.
  if (!message.empty() && message.back() == L'\n') message.pop_back();
  if (!message.empty() && message.back() == L'\r') message.pop_back();
  for (wchar_t& c : message) {
    if (c == L'\r' || c == L'\n') c = L' ';
  }
  return message;
}

std::wstring LastWindowsErrorText() { return WindowsErrorText(LastWindowsError()); }

}  // namespace kestova
