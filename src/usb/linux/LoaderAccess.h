#pragma once

#include <filesystem>
#include <string>

#include "usb/linux/VendorUsbDevices.h"

namespace kestova {

// What the host shows about a loader device that this user cannot reach, for its one next step.
struct HostAccessFacts {
  // The device's usbfs node belongs to the lp group: the loader's udev rule took it.
  bool node_in_lp_group = false;
  // This process is in the lp group.
  bool user_in_lp_group = false;
  // The kernel's printer driver (usblp) is loaded.
  bool printer_driver_loaded = false;
};

// The one thing to do next about a loader on the bus that no driver holds and whose usbfs node
// this user may not open.
enum class AccessStep {
  kJoinLpGroup,        // the node is the lp group's; this user is not in it
  kLoadPrinterDriver,  // no printer driver in the kernel: load it, and it takes the loader
  kReplug,             // the driver was taken off, or the rule came after the plug: plug in again
};
AccessStep NextAccessStep(const HostAccessFacts& facts);

// The host's facts for a device's usbfs node: its group, this process's groups, and whether
// `sysfs`/module/usblp is there.
HostAccessFacts ReadHostAccessFacts(const std::filesystem::path& sysfs,
                                    const std::filesystem::path& node);

// "the loader is on USB 1-1, but no driver holds it and this user may not open it
// (/dev/bus/usb/001/002): " and the step: the reason an open of such a node gives.
std::wstring RefusedLoaderStory(const std::string& device_name, const std::filesystem::path& node,
                                AccessStep step);

// A loader device that sysfs shows and neither the printer driver's nodes nor usbfs offer here:
// which driver holds it (if any) and the next step.
std::wstring UnreachableLoaderStory(const UsbDeviceFacts& device, AccessStep step);

}  // namespace kestova
