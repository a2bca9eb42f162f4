#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "usb/UsbPrintBus.h"

namespace kestova {

// The USB printing bus of the Windows host: the interfaces of the USB printing class as SetupAPI
// enumerates them, their port numbers from the registry, and the device paths opened exclusively
// with CreateFileW. Handles are Windows file handles; every write and read is one overlapped
// request bounded by its time-out (WriteWithTimeout, ReadWithTimeout), so Write and Read need a
// handle that Open made with `overlapped` set.
class SetupApiUsbPrintBus final : public UsbPrintBus {
 public:
  std::vector<std::wstring> DeviceInterfacePaths() override;
  std::optional<std::uint32_t> PortNumber(const std::wstring& path) override;
  UsbOpenResult Open(const std::wstring& path, bool overlapped) override;
  WindowsErrorCode Write(UsbHandle handle, const std::uint8_t* data, std::uint32_t length,
                         std::uint32_t* bytes_written, std::uint32_t timeout_ms) override;
  WindowsErrorCode Read(UsbHandle handle, std::uint8_t* buffer, std::uint32_t length,
                        std::uint32_t* bytes_read, std::uint32_t timeout_ms) override;
  bool Close(UsbHandle handle) override;
};

}  // namespace kestova
