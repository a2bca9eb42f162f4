#include "ui/win32/Win32Pauses.h"

#include <windows.h>

#include <algorithm>

#include "ui/win32/Win32Input.h"

namespace kestova {
namespace {

// Short enough that the windows repaint smoothly, long enough not to spin.
constexpr Pauses::Duration kRepaintSlice{20};
// A window that never validates its paint region would keep one pass busy forever.
constexpr int kMessagesPerPass = 256;

// Hands the windows what waits in the queue, except input, which is dropped. False when the
// program is asked to quit: the request goes back into the queue for the loop that owns it.
bool DispatchAllButInput() {
  MSG message;
  for (int handled = 0; handled < kMessagesPerPass; ++handled) {
    if (!PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) return true;
    if (message.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(message.wParam));
      return false;
    }
    if (IsUserInputMessage(message.message)) continue;
    DispatchMessageW(&message);
  }
  return true;
}

}  // namespace

Win32Pauses::Win32Pauses() : origin_(std::chrono::steady_clock::now()) {}

void Win32Pauses::Pause(Duration duration) {
  const auto end = std::chrono::steady_clock::now() + duration;
  bool pumping = true;
  for (;;) {
    if (pumping) pumping = DispatchAllButInput();
    const auto now = std::chrono::steady_clock::now();
    if (now >= end) return;
    const auto left = std::chrono::duration_cast<Duration>(end - now);
    const auto slice = std::max<Duration>(Duration{1}, std::min(left, kRepaintSlice));
    if (pumping) {
      MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(slice.count()), QS_ALLINPUT);
    } else {
      Sleep(static_cast<DWORD>(slice.count()));
    }
  }
}

// The virtual loader spends a blocked request's time here; the windows repaint meanwhile too.
void Win32Pauses::Elapse(Duration duration) { Pause(duration); }

Pauses::Duration Win32Pauses::Now() const {
  return std::chrono::duration_cast<Duration>(std::chrono::steady_clock::now() - origin_);
}

}  // namespace kestova
