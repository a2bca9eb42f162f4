#include "usb/win32/OverlappedIo.h"

namespace kestova {
namespace {

// Starts one request with `start` (WriteFile or ReadFile bound to its buffer) and waits for it.
template <typename StartRequest>
WindowsErrorCode RequestWithTimeout(HANDLE handle, DWORD* count, DWORD timeout_ms,
                                    StartRequest start) {
  ScopedEvent event;
  OVERLAPPED overlapped{};
  overlapped.hEvent = event.Get();

  if (start(&overlapped)) return win_error::kSuccess;
  const DWORD error = GetLastError();
  if (error != ERROR_IO_PENDING) return error;

  const DWORD wait = WaitForSingleObject(overlapped.hEvent, timeout_ms);
  if (wait == WAIT_OBJECT_0) {
    return GetOverlappedResult(handle, &overlapped, count, FALSE) ? win_error::kSuccess
                                                                  : GetLastError();
  }

  CancelIo(handle);
  // Until the cancelled request has ended, the system may still write into `overlapped`, the
  // event and the caller's buffer; all of them go away when this function returns.
  DWORD ignored = 0;
  GetOverlappedResult(handle, &overlapped, &ignored, TRUE);
  return wait == WAIT_TIMEOUT ? win_error::kTimeout : win_error::kWaitFailed;
}

}  // namespace

WindowsErrorCode WriteWithTimeout(HANDLE handle, const void* data, DWORD length,
                                  DWORD* bytes_written, DWORD timeout_ms) {
  return RequestWithTimeout(handle, bytes_written, timeout_ms, [&](OVERLAPPED* overlapped) {
    return WriteFile(handle, data, length, bytes_written, overlapped) != FALSE;
  });
}

WindowsErrorCode ReadWithTimeout(HANDLE handle, void* buffer, DWORD length, DWORD* bytes_read,
                                 DWORD timeout_ms) {
  return RequestWithTimeout(handle, bytes_read, timeout_ms, [&](OVERLAPPED* overlapped) {
    return ReadFile(handle, buffer, length, bytes_read, overlapped) != FALSE;
  });
}

}  // namespace kestova
