#pragma once

#include <string_view>
#include <vector>

#include "usb/UsbDeviceFacts.h"

namespace kestova {

// The USB devices present whose vendor ID is `vendor_id` (four hex digits, in either case), as
// SetupAPI lists the USB enumerator's devices, in its order: the instance ID, the IDs, the
// manufacturer and description the system keeps, the serial where the instance ID is the
// device's own, its service, and the device paths of its USB printing interfaces. Empty when
// there are none or SetupAPI cannot list them.
std::vector<UsbDeviceFacts> ListUsbDevicesOfVendor(std::string_view vendor_id);

}  // namespace kestova
