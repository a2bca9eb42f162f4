#include "usb/win32/OverlappedIo.h"

namespace kestova {
namespace {

DWORD SystemWait(HANDLE event, DWORD timeout_ms) { return WaitForSingleObject(event, timeout_ms); }

// Starts one request with `start` (WriteFile or ReadFile bound to its buffer) and waits for it.
template <typename StartRequest>
WindowsErrorCode RequestWithTimeout(HANDLE handle, DWORD* count, DWORD timeout_ms,
                                    const RequestWait& wait, StartRequest start) {
  ScopedEvent event;
  OVERLAPPED overlapped{};
  overlapped.hEvent = event.Get();

  if (start(&overlapped)) return win_error::kSuccess;
  const DWORD error = GetLastError();
  if (error != ERROR_IO_PENDING) return error;

  const DWORD waited = wait(overlapped.hEvent, timeout_ms);
  if (waited == WAIT_OBJECT_0) {
    return GetOverlappedResult(handle, &overlapped, count, FALSE) ? win_error::kSuccess
                                                                  : GetLastError();
  }

  // Why the wait gave up, taken before the cancel overwrites the thread's last error. A failed
  // wait keeps its own code: the made-up all-bits code has no text for the operator.
  WindowsErrorCode given_up = win_error::kTimeout;
  if (waited != WAIT_TIMEOUT) {
    const DWORD wait_error = GetLastError();
    given_up = wait_error != ERROR_SUCCESS ? wait_error : win_error::kWaitFailed;
  }

  CancelIo(handle);
  // Until the cancelled request has ended, the system may still write into `overlapped`, the
  // event and the caller's buffer; all of them go away when this function returns. The request may
  // also have finished between the wait and the cancel: then its data has arrived (a reply that
  // would otherwise be lost) or it failed for a reason of its own, and that is the outcome.
  DWORD moved = 0;
  if (GetOverlappedResult(handle, &overlapped, &moved, TRUE)) {
    if (count != nullptr) *count = moved;
    return win_error::kSuccess;
  }
  const DWORD request_error = GetLastError();
  if (request_error != ERROR_OPERATION_ABORTED && request_error != ERROR_SUCCESS) {
    return request_error;
  }
  return given_up;
}

}  // namespace

WindowsErrorCode WriteWithTimeout(HANDLE handle, const void* data, DWORD length,
                                  DWORD* bytes_written, DWORD timeout_ms) {
  return WriteWithTimeout(handle, data, length, bytes_written, timeout_ms, &SystemWait);
}

WindowsErrorCode WriteWithTimeout(HANDLE handle, const void* data, DWORD length,
                                  DWORD* bytes_written, DWORD timeout_ms, const RequestWait& wait) {
  return RequestWithTimeout(handle, bytes_written, timeout_ms, wait, [&](OVERLAPPED* overlapped) {
    return WriteFile(handle, data, length, bytes_written, overlapped) != FALSE;
  });
}

WindowsErrorCode ReadWithTimeout(HANDLE handle, void* buffer, DWORD length, DWORD* bytes_read,
                                 DWORD timeout_ms) {
  return ReadWithTimeout(handle, buffer, length, bytes_read, timeout_ms, &SystemWait);
}

WindowsErrorCode ReadWithTimeout(HANDLE handle, void* buffer, DWORD length, DWORD* bytes_read,
                                 DWORD timeout_ms, const RequestWait& wait) {
  return RequestWithTimeout(handle, bytes_read, timeout_ms, wait, [&](OVERLAPPED* overlapped) {
    return ReadFile(handle, buffer, length, bytes_read, overlapped) != FALSE;
  });
}

}  // namespace kestova
