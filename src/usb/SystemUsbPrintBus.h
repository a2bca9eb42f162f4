#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "usb/UsbPrintBus.h"

namespace kestova {

// The host's own USB printing bus: the usblp backend on Linux. The caller owns it and keeps it
// alive as long as any loader or port list that uses it.
std::unique_ptr<UsbPrintBus> CreateSystemUsbPrintBus();

// What to do when no device of the loader was found on the host: where it was looked for and the
// next step, said after the text of a transfer that found no port. The host's words whatever bus
// is bound, so that the virtual loader's unplugged fault reads as a real loader's absence does.
std::wstring NoLoaderDeviceAdvice();

// The host's own name of the node of a USB printing device with this port number, as its bus
// gives it (/dev/usb/lpN on Linux); empty where a port has no name but its number (Windows).
std::wstring HostDeviceNode(std::uint32_t port_number);

}  // namespace kestova
