// Moving bytes between the loader object and its loader over the direct USB link. Every
// transaction opens the device afresh, exclusively, and closes it again.
#include <chrono>

#include "loader/KestovaLoader.h"
#include "platform/Pauses.h"
#include "platform/WindowsError.h"
#include "usb/LoaderPort.h"
#include "usb/SystemUsbPrintBus.h"
#include "usb/UsbPrintBus.h"

namespace kestova {
namespace {

constexpr std::uint32_t kTransferTimeoutMs = 10000;
constexpr Pauses::Duration kTransferTimeout{kTransferTimeoutMs};
constexpr Pauses::Duration kPauseBeforeRead{500};

constexpr wchar_t kNoPortText[] = L"The USB port is not established";
constexpr wchar_t kAdviceSeparator[] = L" - ";
constexpr wchar_t kOpenFailedText[] = L"Failed to open USB port '";
constexpr wchar_t kReadFailedText[] = L"Failed to read USB port '";
constexpr wchar_t kWriteFailedText[] = L"Failed to write USB port '";
constexpr wchar_t kSeparator[] = L"' - ";

// Closes the device on every way out of a transaction.
class ScopedUsbHandle {
 public:
  ScopedUsbHandle(UsbPrintBus& bus, UsbHandle handle) : bus_(bus), handle_(handle) {}
  ~ScopedUsbHandle() {
    if (handle_ != kInvalidUsbHandle) bus_.Close(handle_);
  }
  ScopedUsbHandle(const ScopedUsbHandle&) = delete;
  ScopedUsbHandle& operator=(const ScopedUsbHandle&) = delete;

 private:
  UsbPrintBus& bus_;
  UsbHandle handle_;
};

// No port was found for the loader: on a first run, most often the device is not there at all.
std::wstring NoPortText() { return kNoPortText + (kAdviceSeparator + NoLoaderDeviceAdvice()); }

}  // namespace

std::wstring KestovaLoader::PortWriteFailureText(std::uint32_t code) const {
  return kWriteFailedText + port_->Name() + kSeparator + WindowsErrorText(code);
}

bool KestovaLoader::OpenPortDevice(std::intptr_t* handle) {
  const UsbOpenResult opened = seams_.bus->Open(port_->Path(), /*overlapped=*/true);
  if (opened.handle == kInvalidUsbHandle) {
    last_error_text_ = kOpenFailedText + port_->Name() + kSeparator +
                       (opened.reason.empty() ? WindowsErrorText(opened.error) : opened.reason);
    return false;
  }
  *handle = opened.handle;
  return true;
}

bool KestovaLoader::ReadReply(std::intptr_t handle, std::uint8_t* buffer, int length) {
  const auto request = static_cast<std::uint32_t>(length < 0 ? 0 : length);
  std::uint32_t count = 0;
  WindowsErrorCode status = 0;
  const Pauses::Duration start = pauses().Now();
  while (count == 0 && status == 0) {
    pauses().Pause(kPauseBeforeRead);
    status = seams_.bus->Read(handle, buffer, request, &count, kTransferTimeoutMs);
    // A device that keeps completing reads with no byte gets no more time than one read would.
    if (status == 0 && count == 0 && pauses().Now() - start >= kTransferTimeout) {
      status = win_error::kTimeout;
    }
  }
  if (status != 0) {
    last_error_text_ = kReadFailedText + port_->Name() + kSeparator + WindowsErrorText(status);
    return false;
  }
  return true;
}

bool KestovaLoader::ReadFromPort(std::uint8_t* buffer, int length) {
  last_transfer_failed_ = true;
  if (port_ == nullptr) {
    // Said here too: a status read is often the first transfer to fail, and a stale text would
    // name some earlier failure.
    last_error_text_ = NoPortText();
    return false;
  }
  UsbHandle handle = kInvalidUsbHandle;
  if (!OpenPortDevice(&handle)) return false;
  ScopedUsbHandle scoped(*seams_.bus, handle);
  if (!ReadReply(handle, buffer, length)) return false;
  last_transfer_failed_ = false;
  return true;
}

bool KestovaLoader::WriteToPort(const std::uint8_t* data, int length, std::uint8_t* reply,
                                int reply_length) {
  last_transfer_failed_ = true;
  if (port_ == nullptr) {
    last_error_text_ = NoPortText();
    return false;
  }
  UsbHandle handle = kInvalidUsbHandle;
  if (!OpenPortDevice(&handle)) return false;
  ScopedUsbHandle scoped(*seams_.bus, handle);

  const auto request = static_cast<std::uint32_t>(length < 0 ? 0 : length);
  std::uint32_t written = 0;
  const WindowsErrorCode status =
      seams_.bus->Write(handle, data, request, &written, kTransferTimeoutMs);
  if (status != 0) {
    last_error_text_ = PortWriteFailureText(status);
    return false;
  }
  // The loader acts on whole frames only: reading a reply to a cut frame would pass off whatever
  // the loader says next as its answer.
  if (written < request) {
    last_error_text_ = PortWriteFailureText(win_error::kWriteFault);
    return false;
  }
  if (reply != nullptr && !ReadReply(handle, reply, reply_length)) return false;
  last_transfer_failed_ = false;
  return true;
}

}  // namespace kestova
