#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "usb/UsbPrintBus.h"
#include "usb/linux/UsbfsPrintBus.h"
#include "usb/linux/UsblpPrintBus.h"

namespace kestova {

// Linux's one USB printing bus: the printer driver's nodes first (usblp, /dev/usb/lpN), then the
// loader's devices that no driver holds, over usbfs (/dev/bus/usb/BBB/DDD). Both give a device
// the same device-interface path, so a path listed by both (a driver that took the device between
// the two looks) is listed once, and a port found through one bus is served by whichever has
// the device at each open: the bus that had it last is asked first, the other when that one has
// it no more. Handles are the bus's own, each standing for the handle of the bus that opened it.
//
// When neither offers a loader device that sysfs shows, UnlistedLoaderStory says why and what to
// do; only a sysfs with no device of the loader's IDs leaves it empty.
class LinuxUsbPrintBus final : public UsbPrintBus {
 public:
  // `usbfs` may be null (no usbfs here at all). Devices neither offers are looked for under
  // `roots.sysfs`, their nodes under `roots.dev`.
  LinuxUsbPrintBus(std::unique_ptr<UsblpPrintBus> usblp, std::unique_ptr<UsbfsPrintBus> usbfs,
                   UsbfsPrintBus::Roots roots = {});

  std::vector<std::wstring> DeviceInterfacePaths() override;
  std::optional<std::uint32_t> PortNumber(const std::wstring& path) override;
  UsbOpenResult Open(const std::wstring& path, bool overlapped) override;
  WindowsErrorCode Write(UsbHandle handle, const std::uint8_t* data, std::uint32_t length,
                         std::uint32_t* bytes_written, std::uint32_t timeout_ms) override;
  WindowsErrorCode Read(UsbHandle handle, std::uint8_t* buffer, std::uint32_t length,
                        std::uint32_t* bytes_read, std::uint32_t timeout_ms) override;
  WindowsErrorCode ReadWaiting(UsbHandle handle, std::uint8_t* buffer, std::uint32_t length,
                               std::uint32_t* bytes_read) override;
  bool Close(UsbHandle handle) override;
  std::wstring DeviceNode(const std::wstring& path) override;
  std::wstring UnlistedLoaderStory() override;

 private:
  struct Routed {
    UsbPrintBus* bus;
    UsbHandle handle;
  };
  const Routed* Route(UsbHandle handle) const;

  std::unique_ptr<UsblpPrintBus> usblp_;
  std::unique_ptr<UsbfsPrintBus> usbfs_;
  UsbfsPrintBus::Roots roots_;
  std::map<UsbHandle, Routed> handles_;
  // The bus that opened each path last.
  std::map<std::wstring, UsbPrintBus*> served_by_;
  UsbHandle next_handle_ = 1;
};

}  // namespace kestova
