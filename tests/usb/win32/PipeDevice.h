#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace kestova::testing_support {

// A named pipe as a stand-in device: the test holds the server end and plays the loader; the
// code under test opens the client end as it opens a device path, exclusive and overlapped.
class PipeDevice {
 public:
  PipeDevice() {
    static std::atomic<int> serial{0};
    path_ = L"\\\\.\\pipe\\kestova-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
            std::to_wstring(serial++);
    server_ = CreateNamedPipeW(
        path_.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
        PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, 1, kBufferSize, kBufferSize, 0, nullptr);
  }
  ~PipeDevice() { CloseServer(); }
  PipeDevice(const PipeDevice&) = delete;
  PipeDevice& operator=(const PipeDevice&) = delete;

  bool IsValid() const { return server_ != INVALID_HANDLE_VALUE; }
  const std::wstring& Path() const { return path_; }

  // Opens the client end as the bus opens a device.
  HANDLE OpenClient() const {
    return CreateFileW(path_.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                       FILE_FLAG_OVERLAPPED, nullptr);
  }

  // The loader answers: blocks until the bytes are in the pipe.
  bool Send(const std::vector<std::uint8_t>& bytes) {
    return Transfer(true, const_cast<std::uint8_t*>(bytes.data()),
                    static_cast<DWORD>(bytes.size())) == bytes.size();
  }

  // What the client wrote, up to `length` bytes; blocks until some arrive.
  std::vector<std::uint8_t> Receive(DWORD length) {
    std::vector<std::uint8_t> bytes(length);
    bytes.resize(Transfer(false, bytes.data(), length));
    return bytes;
  }

  void CloseServer() {
    if (server_ != INVALID_HANDLE_VALUE) CloseHandle(server_);
    server_ = INVALID_HANDLE_VALUE;
  }

 private:
  static constexpr DWORD kBufferSize = 4096;

  // The server end is overlapped too; it waits for its own request to finish.
  DWORD Transfer(bool write, std::uint8_t* bytes, DWORD length) {
    OVERLAPPED overlapped{};
    overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    DWORD count = 0;
    const BOOL done = write ? WriteFile(server_, bytes, length, &count, &overlapped)
                            : ReadFile(server_, bytes, length, &count, &overlapped);
    if (done || GetLastError() == ERROR_IO_PENDING) {
      if (!GetOverlappedResult(server_, &overlapped, &count, TRUE)) count = 0;
    } else {
      count = 0;
    }
    CloseHandle(overlapped.hEvent);
    return count;
  }

  std::wstring path_;
  HANDLE server_ = INVALID_HANDLE_VALUE;
};

}  // namespace kestova::testing_support
