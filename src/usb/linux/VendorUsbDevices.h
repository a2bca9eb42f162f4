#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kestova {

// One USB device as sysfs describes it, for the support report: what the kernel was told by the
// device and which drivers took its interfaces, whether or not a loader port was opened on it.
struct UsbDeviceFacts {
  std::string name;  // the kernel's name of the device: bus and port path ("1-2.3")
  std::string vendor_id;
  std::string product_id;
  std::string manufacturer;
  std::string product;
  std::string serial;
  std::string speed_mbps;
  // The driver of each interface that has one ("usblp"), in interface order.
  std::vector<std::string> drivers;
  // The printer nodes the usblp driver made for it ("/dev/usb/lp0").
  std::vector<std::string> nodes;
};

// The USB devices under `sysfs` (normally /sys) whose vendor ID is `vendor_id` (four hex digits,
// compared without regard to case), in the kernel's name order. Empty when sysfs lists none or
// cannot be read.
std::vector<UsbDeviceFacts> ListUsbDevicesOfVendor(const std::filesystem::path& sysfs,
                                                   std::string_view vendor_id);

}  // namespace kestova
