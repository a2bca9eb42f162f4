#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "usb/UsbDeviceFacts.h"

namespace kestova {

// The first line of a sysfs attribute without its line end; empty when it cannot be read.
std::string SysfsAttribute(const std::filesystem::path& file);

// The device's usbfs node under `dev` (normally /dev): dev/bus/usb/BBB/DDD.
std::filesystem::path UsbfsNode(const std::filesystem::path& dev, const UsbDeviceFacts& device);

// The USB devices under `sysfs` (normally /sys) whose vendor ID is `vendor_id` (four hex digits,
// compared without regard to case), in the kernel's name order. Empty when sysfs lists none or
// cannot be read.
std::vector<UsbDeviceFacts> ListUsbDevicesOfVendor(const std::filesystem::path& sysfs,
                                                   std::string_view vendor_id);

// The device-interface path of a USB printing device as the Windows host would give it:
// \\?\usb#vid_xxxx&pid_yyyy#<serial>#{class}, the IDs in lower case.
std::wstring UsbPrintInterfacePath(std::string vendor_id, std::string product_id,
                                   const std::string& serial);

// Whether vendor and product (four hex digits, any case) are one of the loader models'.
bool IsLoaderProduct(const std::string& vendor_id, const std::string& product_id);

}  // namespace kestova
