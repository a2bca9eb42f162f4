#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "usb/UsbPrintBus.h"
#include "usb/linux/UsbfsSessions.h"
#include "usb/linux/VendorUsbDevices.h"

namespace kestova {

// The USB printing bus over usbfs, for a loader that no printer driver holds (a print system took
// it from usblp, or usblp is not loaded). It lists the loader's devices (the models' vendor and
// product IDs) that sysfs shows with a printer interface no kernel driver has bound, under the
// device-interface paths the usblp bus would give them (the serial from sysfs), so that the
// core's matching rules and a port found through either bus hold; each is named by its usbfs node
// (/dev/bus/usb/BBB/DDD). A kernel driver is never detached: a device that one holds is not
// listed, and one that a driver takes before the open is not found here any more.
//
// An open claims the printer interface (another program's claim refuses it: held by another
// program) and, for transfers (overlapped), sends a read request at once, as usblp does at its
// open, so that a loader that takes a moment to answer does so during the pause before the read;
// a look (ReadWaiting) only asks whether that request has ended. What a read brings beyond the
// caller's buffer waits for the next read of the same open. A node this user may not open is
// refused with the host's story of why and the one next step.
class UsbfsPrintBus final : public UsbPrintBus {
 public:
  struct Roots {
    std::filesystem::path sysfs = "/sys";
    std::filesystem::path dev = "/dev";
  };
  // Why this user may not open the node of `device`, and what to do: the open's reason.
  using RefusalStory =
      std::function<std::wstring(const UsbDeviceFacts& device, const std::filesystem::path& node)>;

  // `sessions` may be null where usbfs cannot be used (libusb did not start): nothing is listed.
  UsbfsPrintBus(std::unique_ptr<UsbfsSessions> sessions, Roots roots, RefusalStory story = {});
  ~UsbfsPrintBus() override;
  UsbfsPrintBus(const UsbfsPrintBus&) = delete;
  UsbfsPrintBus& operator=(const UsbfsPrintBus&) = delete;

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

  // Whether usbfs can be used here at all.
  bool Usable() const { return sessions_ != nullptr; }
  // The kernel's name ("1-1") of the device listed under `path`; empty when none is.
  std::string DeviceName(const std::wstring& path);

 private:
  struct Listed {
    UsbDeviceFacts device;
    std::filesystem::path node;
  };
  struct Opened {
    UsbfsSession session = 0;
    UsbfsPrinterInterface printer;
    bool reading = false;              // a read request is in flight
    std::deque<std::uint8_t> waiting;  // brought by a read, not yet taken
  };

  std::vector<std::wstring> Scan();
  const Listed* Find(const std::wstring& path);
  // Whether sysfs still shows the listed device as it was listed (the same address and serial).
  bool StillListed(const Listed& listed) const;
  Opened* FindOpen(UsbHandle handle);
  // The outcome of a read request that has ended, with what it brought handed to the caller.
  WindowsErrorCode TakeEnded(Opened& open, UsbfsStatus status, std::vector<std::uint8_t> bytes,
                             std::uint8_t* buffer, std::uint32_t length, std::uint32_t* bytes_read);
  void SendReadRequest(Opened& open);
  // A transfer's failure as a Windows error code; a halted endpoint is cleared for the next one.
  WindowsErrorCode TransferError(Opened& open, UsbfsStatus status, std::uint8_t endpoint);

  std::unique_ptr<UsbfsSessions> sessions_;
  Roots roots_;
  RefusalStory story_;
  std::map<std::wstring, Listed> listed_;
  std::map<UsbHandle, Opened> open_;
  UsbHandle next_handle_ = 1;
};

}  // namespace kestova
