#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "usb/UsbDeviceFacts.h"

namespace kestova {

// The USB devices under `sysfs` (normally /sys) whose vendor ID is `vendor_id` (four hex digits,
// compared without regard to case), in the kernel's name order. Empty when sysfs lists none or
// cannot be read.
std::vector<UsbDeviceFacts> ListUsbDevicesOfVendor(const std::filesystem::path& sysfs,
                                                   std::string_view vendor_id);

}  // namespace kestova
