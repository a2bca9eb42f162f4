#include "ui/win32/Win32Pauses.h"

#include <windows.h>

#include <algorithm>

#include "ui/WayOut.h"
#include "ui/win32/Win32Input.h"

namespace kestova {
namespace {

// Short enough that the windows repaint smoothly, long enough not to spin.
constexpr Pauses::Duration kRepaintSlice{20};

}  // namespace

Win32Pauses::Win32Pauses()
    : origin_(std::chrono::steady_clock::now()), window_thread_(GetCurrentThreadId()) {}

void Win32Pauses::Pause(Duration duration) {
  if (GetCurrentThreadId() != window_thread_) {
    if (duration.count() > 0) Sleep(static_cast<DWORD>(duration.count()));
    return;
  }
  const auto end = std::chrono::steady_clock::now() + duration;
  bool pumping = true;
  for (;;) {
    if (pumping) pumping = DispatchAllButInput();
    // A close request during a command's pause (the wait after a printhead action) is the way
    // out's as one during a loader call is.
    if (TakeCloseRequest()) {
      if (WayOut* way_out = WayOut::Installed()) way_out->OnCloseRequest();
    }
    const auto now = std::chrono::steady_clock::now();
    // The rest of the pause would only delay the end: the next loader call will not start.
    if (now >= end || WayOut::Ending()) return;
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

Win32EventPump::Win32EventPump() : woken_(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}

Win32EventPump::~Win32EventPump() {
  if (woken_ != nullptr) CloseHandle(woken_);
}

void Win32EventPump::WaitUntil(const std::function<bool()>& done) {
  bool pumping = true;
  HANDLE woken = static_cast<HANDLE>(woken_);
  TakeCloseRequest();
  while (!done()) {
    if (pumping) pumping = DispatchAllButInput();
    if (TakeCloseRequest()) {
      if (WayOut* way_out = WayOut::Installed()) way_out->OnCloseRequest();
    }
    if (done()) return;
    // The slice bounds the wait should a message slip past the queue's wake-up.
    const DWORD slice = static_cast<DWORD>(kRepaintSlice.count());
    if (pumping) {
      MsgWaitForMultipleObjects(1, &woken, FALSE, slice, QS_ALLINPUT);
    } else {
      WaitForSingleObject(woken, slice);
    }
  }
}

void Win32EventPump::Wake() {
  if (woken_ != nullptr) SetEvent(static_cast<HANDLE>(woken_));
}

Pauses::Duration Win32Pauses::Now() const {
  return std::chrono::duration_cast<Duration>(std::chrono::steady_clock::now() - origin_);
}

}  // namespace kestova
