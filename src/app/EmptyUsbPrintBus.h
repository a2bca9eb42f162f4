#pragma once

#include "usb/UsbPrintBus.h"

namespace kestova {

// A bus with no devices. Stands in for the host's USB printing backend where this build has none:
// the vendor library still works, and the direct-link commands report that no port was found.
class EmptyUsbPrintBus final : public UsbPrintBus {
 public:
  std::vector<std::wstring> DeviceInterfacePaths() override { return {}; }
  std::optional<std::uint32_t> PortNumber(const std::wstring&) override { return std::nullopt; }
  UsbOpenResult Open(const std::wstring&, bool) override {
    return {kInvalidUsbHandle, win_error::kFileNotFound};
  }
  WindowsErrorCode Write(UsbHandle, const std::uint8_t*, std::uint32_t,
                         std::uint32_t* bytes_written, std::uint32_t) override {
    if (bytes_written != nullptr) *bytes_written = 0;
    return win_error::kInvalidHandle;
  }
  WindowsErrorCode Read(UsbHandle, std::uint8_t*, std::uint32_t, std::uint32_t* bytes_read,
                        std::uint32_t) override {
    if (bytes_read != nullptr) *bytes_read = 0;
    return win_error::kInvalidHandle;
  }
  bool Close(UsbHandle) override { return false; }
};

}  // namespace kestova
