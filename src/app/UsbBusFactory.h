#pragma once

#include <memory>

#include "usb/UsbPrintBus.h"

namespace kestova {

// The host's USB printing bus for the real platform.
std::unique_ptr<UsbPrintBus> CreateHostUsbPrintBus();

}  // namespace kestova
