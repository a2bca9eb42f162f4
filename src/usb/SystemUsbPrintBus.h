#pragma once

#include <memory>

#include "usb/UsbPrintBus.h"

namespace kestova {

// The host's own USB printing bus: the usblp backend on Linux. The caller owns it and keeps it
// alive as long as any loader or port list that uses it.
std::unique_ptr<UsbPrintBus> CreateSystemUsbPrintBus();

}  // namespace kestova
