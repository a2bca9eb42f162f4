#include "usb/win32/OverlappedIo.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace kestova {
namespace {

DWORD SystemWait(HANDLE event, DWORD timeout_ms) { return WaitForSingleObject(event, timeout_ms); }

void SystemCancel(HANDLE handle, HANDLE event) {
  CancelIo(handle);
  // Without an event there is nothing to wait on; whether the request ended is read from its
  // control block afterwards in any case.
  if (event != nullptr) WaitForSingleObject(event, kCancelGraceMs);
}

// Everything the system may write into while a request runs. Owned by the call, or left to the
// request when a cancel does not end it.
struct Request {
  explicit Request(DWORD length) : bytes(length) { overlapped.hEvent = event.Get(); }

  ScopedEvent event;
  OVERLAPPED overlapped{};
  std::vector<std::uint8_t> bytes;
};

// Starts `request` with `start` (WriteFile or ReadFile on the request's bytes) and waits for it.
// On success `*moved` holds the count of bytes moved.
template <typename StartRequest>
WindowsErrorCode RequestWithTimeout(HANDLE handle, std::unique_ptr<Request>& request, DWORD* moved,
                                    DWORD timeout_ms, const RequestWait& wait,
                                    const RequestCancel& cancel, StartRequest start) {
  *moved = 0;
  if (start(request.get(), moved)) return win_error::kSuccess;
  const DWORD error = GetLastError();
  if (error != ERROR_IO_PENDING) return error;

  OVERLAPPED* overlapped = &request->overlapped;
  const DWORD waited = wait(overlapped->hEvent, timeout_ms);
  if (waited == WAIT_OBJECT_0) {
    return GetOverlappedResult(handle, overlapped, moved, FALSE) ? win_error::kSuccess
                                                                 : GetLastError();
  }

  // Why the wait gave up, taken before the cancel overwrites the thread's last error. A failed
  // wait keeps its own code: the made-up all-bits code has no text for the operator.
  WindowsErrorCode given_up = win_error::kTimeout;
  if (waited != WAIT_TIMEOUT) {
    const DWORD wait_error = GetLastError();
    given_up = wait_error != ERROR_SUCCESS ? wait_error : win_error::kWaitFailed;
  }

  if (cancel) {
    cancel(handle, overlapped->hEvent);
  } else {
    SystemCancel(handle, overlapped->hEvent);
  }
  if (!HasOverlappedIoCompleted(overlapped)) {
    // The driver has not ended the request in the time a cancel is given: the system may still
    // write into its control block and bytes at any later time, so they are left to it.
    request.release();
    return given_up;
  }
  // The request may have finished between the wait and the cancel: then its data has arrived (a
  // reply that would otherwise be lost) or it failed for a reason of its own, and that is the
  // outcome.
  if (GetOverlappedResult(handle, overlapped, moved, FALSE)) return win_error::kSuccess;
  const DWORD request_error = GetLastError();
  *moved = 0;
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
                                  DWORD* bytes_written, DWORD timeout_ms, const RequestWait& wait,
                                  const RequestCancel& cancel) {
  auto request = std::make_unique<Request>(length);
  if (length > 0)
    std::copy_n(static_cast<const std::uint8_t*>(data), length, request->bytes.data());
  DWORD moved = 0;
  const WindowsErrorCode result = RequestWithTimeout(
      handle, request, &moved, timeout_ms, wait, cancel, [&](Request* started, DWORD* count) {
        return WriteFile(handle, started->bytes.data(), length, count, &started->overlapped) !=
               FALSE;
      });
  if (result == win_error::kSuccess && bytes_written != nullptr) *bytes_written = moved;
  return result;
}

WindowsErrorCode ReadWithTimeout(HANDLE handle, void* buffer, DWORD length, DWORD* bytes_read,
                                 DWORD timeout_ms) {
  return ReadWithTimeout(handle, buffer, length, bytes_read, timeout_ms, &SystemWait);
}

WindowsErrorCode ReadWithTimeout(HANDLE handle, void* buffer, DWORD length, DWORD* bytes_read,
                                 DWORD timeout_ms, const RequestWait& wait,
                                 const RequestCancel& cancel) {
  auto request = std::make_unique<Request>(length);
  DWORD moved = 0;
  const WindowsErrorCode result = RequestWithTimeout(
      handle, request, &moved, timeout_ms, wait, cancel, [&](Request* started, DWORD* count) {
        return ReadFile(handle, started->bytes.data(), length, count, &started->overlapped) !=
               FALSE;
      });
  if (result == win_error::kSuccess) {
    std::copy_n(request->bytes.data(), std::min(moved, length), static_cast<std::uint8_t*>(buffer));
    if (bytes_read != nullptr) *bytes_read = moved;
  }
  return result;
}

}  // namespace kestova
