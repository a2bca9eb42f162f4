#include "app/UsbBusFactory.h"

#include "app/EmptyUsbPrintBus.h"

namespace kestova {

// This build has no USB printing backend for the host yet: the tool still starts and talks to the
// robot library, and the direct-link commands find no loader port.
std::unique_ptr<UsbPrintBus> CreateHostUsbPrintBus() { return std::make_unique<EmptyUsbPrintBus>(); }

}  // namespace kestova
