/*
 * Splits a thread's message queue into input, which is discarded, and the rest, which reaches the
 * windows. A pass of DispatchAllButInput leaves a dropped close request in a flag until
 * TakeCloseRequest reads and clears it. The wait cursor is a nested count, so EnterWaitCursor and
 * LeaveWaitCursor must be paired. Flag and count are per thread: set on one, they are not seen on
 * another.
 */
#include "ui/win32/Win32Input.h"

#include <windows.h>

namespace kestova {
namespace {

// A window that never validates its paint region would keep one pass busy forever.
constexpr int kMessagesPerPass = 256;

thread_local int wait_cursor_depth = 0;
thread_local bool close_requested = false;
thread_local HCURSOR cursor_before_wait = nullptr;

bool InRange(unsigned message, unsigned first, unsigned last) {
  return message >= first && message <= last;
}

// The input that asks to close a window: a press on its close box, Alt+F4, Escape.
bool IsCloseRequest(const MSG& message) {
  switch (message.message) {
    case WM_NCLBUTTONDOWN:
      return message.wParam == HTCLOSE;
    case WM_SYSKEYDOWN:
      return message.wParam == VK_F4;
    case WM_KEYDOWN:
      return message.wParam == VK_ESCAPE;
    default:
      return false;
  }
}

}  // namespace

void NoteCloseRequest() { close_requested = true; }

bool TakeCloseRequest() {
  const bool requested = close_requested;
  close_requested = false;
  return requested;
}

bool IsUserInputMessage(unsigned message) {
  // The hover and leave messages lie outside the three ranges, so they are compared one by one.
  return InRange(message, WM_KEYFIRST, WM_KEYLAST) ||
         InRange(message, WM_MOUSEFIRST, WM_MOUSELAST) ||
         InRange(message, WM_NCMOUSEMOVE, WM_NCXBUTTONDBLCLK) || message == WM_MOUSEHOVER ||
         message == WM_MOUSELEAVE || message == WM_NCMOUSEHOVER || message == WM_NCMOUSELEAVE;
}

void DropPendingInput() {
  MSG message;
  while (PeekMessageW(&message, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE | PM_NOYIELD)) {
  }
  while (PeekMessageW(&message, nullptr, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE | PM_NOYIELD)) {
  }
  while (
      PeekMessageW(&message, nullptr, WM_NCMOUSEMOVE, WM_NCXBUTTONDBLCLK, PM_REMOVE | PM_NOYIELD)) {
  }
}

bool DispatchAllButInput() {
  MSG message;
  for (int handled = 0; handled < kMessagesPerPass; ++handled) {
    if (!PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) return true;
    if (message.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(message.wParam));
      return false;
    }
    if (IsUserInputMessage(message.message)) {
      if (IsCloseRequest(message)) NoteCloseRequest();
      continue;
    }
    DispatchMessageW(&message);
  }
  // The pass is full, not the queue empty: what is left waits for the next call.
  return true;
}

int WaitCursorDepth() { return wait_cursor_depth; }

void EnterWaitCursor() {
  HCURSOR previous = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  // Only the outermost call saves the cursor; a nested one would save the hourglass itself.
  if (wait_cursor_depth++ == 0) cursor_before_wait = previous;
}

void LeaveWaitCursor() {
  if (wait_cursor_depth == 0) return;
  // After two enters the depth goes 2, 1, 0, and only the second leave restores the cursor.
  if (--wait_cursor_depth > 0) return;
  SetCursor(cursor_before_wait != nullptr ? cursor_before_wait : LoadCursorW(nullptr, IDC_ARROW));
  cursor_before_wait = nullptr;
}

}  // namespace kestova
