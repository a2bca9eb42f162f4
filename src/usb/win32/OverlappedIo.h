#pragma once

#include <windows.h>

#include <functional>

#include "platform/WindowsError.h"

namespace kestova {

// Owns one unnamed manual-reset event, not signalled at the start. Get() is null when the system
// could not create it; a request without an event still runs, and one that goes on in the
// background then ends like a failed wait.
class ScopedEvent {
 public:
  ScopedEvent() : event_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
  ~ScopedEvent() {
    if (event_ != nullptr) CloseHandle(event_);
  }
  ScopedEvent(const ScopedEvent&) = delete;
  ScopedEvent& operator=(const ScopedEvent&) = delete;

  HANDLE Get() const { return event_; }

 private:
  HANDLE event_;
};

// Owns one handle and closes it with its own closing function unless it holds the value that
// counts as invalid. The defaults fit CreateFileW; a device information set passes its own pair.
class ScopedHandle {
 public:
  using CloseFunction = BOOL(WINAPI*)(HANDLE);

  explicit ScopedHandle(HANDLE handle, HANDLE invalid = INVALID_HANDLE_VALUE,
                        CloseFunction close = &CloseHandle)
      : handle_(handle), invalid_(invalid), close_(close) {}
  ~ScopedHandle() {
    if (handle_ != invalid_) close_(handle_);
  }
  ScopedHandle(const ScopedHandle&) = delete;
  ScopedHandle& operator=(const ScopedHandle&) = delete;

  HANDLE Get() const { return handle_; }
  bool IsValid() const { return handle_ != invalid_; }

 private:
  HANDLE handle_;
  HANDLE invalid_;
  CloseFunction close_;
};

// How a request is waited for, with WaitForSingleObject's contract: WAIT_OBJECT_0 when the event
// is signalled, WAIT_TIMEOUT, or WAIT_FAILED with the thread's last error set. The system's wait
// unless a test needs to step in between the wait and the cancel.
using RequestWait = std::function<DWORD(HANDLE event, DWORD timeout_ms)>;

// How a request that was given up is cancelled: CancelIo on the handle, then at most
// kCancelGraceMs for the request to end (its event). A test plays a driver that ignores the
// cancel with one that does nothing.
using RequestCancel = std::function<void(HANDLE handle, HANDLE event)>;

// How long a cancelled request is given to end. A driver that has not ended it by then may still
// write into the request's memory later: the request keeps its own copy of the bytes, its control
// block and its event, and they are left to it (never freed) rather than waited for without end.
inline constexpr DWORD kCancelGraceMs = 2000;

// One write request on a handle opened with FILE_FLAG_OVERLAPPED, bounded by `timeout_ms`.
// Returns 0, with `bytes_written` holding the count moved, or a Windows error code: 1460
// (ERROR_TIMEOUT) when the request did not finish in time, the wait's own code when waiting for
// it failed, the system's code for the request otherwise. A request that is given up is
// cancelled, and has ended before this returns unless the driver ignores the cancel for
// kCancelGraceMs; one that finished after all, before the cancel reached it, counts as done, with
// its count. The request moves the bytes through a copy of its own, so that nothing of the
// caller's is touched once this returns.
WindowsErrorCode WriteWithTimeout(HANDLE handle, const void* data, DWORD length,
                                  DWORD* bytes_written, DWORD timeout_ms);
WindowsErrorCode WriteWithTimeout(HANDLE handle, const void* data, DWORD length,
                                  DWORD* bytes_written, DWORD timeout_ms, const RequestWait& wait,
                                  const RequestCancel& cancel = {});

// The same for one read request; a read may complete with 0 bytes and no error, and only the
// bytes read are copied into `buffer`.
WindowsErrorCode ReadWithTimeout(HANDLE handle, void* buffer, DWORD length, DWORD* bytes_read,
                                 DWORD timeout_ms);
WindowsErrorCode ReadWithTimeout(HANDLE handle, void* buffer, DWORD length, DWORD* bytes_read,
                                 DWORD timeout_ms, const RequestWait& wait,
                                 const RequestCancel& cancel = {});

}  // namespace kestova
