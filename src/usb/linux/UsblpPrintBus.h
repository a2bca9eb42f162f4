#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "usb/UsbPrintBus.h"

namespace kestova {

// The USB printing bus over the kernel's usblp driver. Each /sys/class/usbmisc/lpN node whose
// USB parent reports a vendor and product is presented under the device-interface path the
// Windows host would give it (\\?\usb#vid_xxxx&pid_yyyy#<serial>#{class}), so that the core's
// matching rules hold unchanged; its port number is the node's minor number.
//
// Handles are file descriptors of /dev/usb/lpN, opened read-write, non-blocking and exclusive
// (usblp refuses a second open; an advisory lock keeps the same promise on other nodes). Every
// write and read waits with poll() for at most its time-out; a hang-up means the device is gone.
// A node this user may not open is reported as such, naming the node, since the fix (the udev
// rule or the lp group) lies outside the program.
class UsblpPrintBus final : public UsbPrintBus {
 public:
  // Where sysfs and /dev are mounted; tests point them at a directory tree of their own.
  struct Roots {
    std::filesystem::path sysfs = "/sys";
    std::filesystem::path dev = "/dev";
  };

  // open(2) as the bus calls it; tests make it fail the way a node without permission does.
  using OpenFunction = std::function<int(const char* path, int flags)>;
  // write(2) as the bus calls it; tests make it refuse the way a driver does that reports room
  // and then has none (EAGAIN).
  using WriteFunction = std::function<ssize_t(int fd, const void* data, std::size_t length)>;

  UsblpPrintBus() : UsblpPrintBus(Roots{}) {}
  explicit UsblpPrintBus(Roots roots, OpenFunction open_function = {},
                         WriteFunction write_function = {});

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

  // The kernel's name ("1-1") of the USB device whose node is listed under `path`; empty when
  // none is.
  std::string DeviceName(const std::wstring& path);

 private:
  struct Node {
    std::string name;  // lpN
    std::uint32_t minor = 0;
    std::string usb_device;  // the kernel's name of its USB device ("1-1")
    // What tells that the node is still the same device's: its class entry's link, and its USB
    // device's serial and product as listed.
    std::filesystem::path usb_device_dir;
    std::filesystem::path class_link;
    std::string serial;
    std::string product;
  };

  // Refreshes the path -> node table from sysfs; returns the paths in node order.
  std::vector<std::wstring> Scan();
  const Node* Find(const std::wstring& path);
  bool StillListed(const Node& node) const;
  // The read of a node poll() found readable (or hung up).
  static WindowsErrorCode TakeReadable(int fd, std::uint8_t* buffer, std::uint32_t length,
                                       bool hung_up, std::uint32_t* bytes_read);

  Roots roots_;
  OpenFunction open_;
  WriteFunction write_;
  std::map<std::wstring, Node> nodes_;
};

}  // namespace kestova
