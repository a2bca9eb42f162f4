#pragma once

#include <string>
#include <vector>

namespace kestova {

// One USB device as the host describes it, for the support report: what the system was told by
// the device and which drivers took it, whether or not a loader port was opened on it.
struct UsbDeviceFacts {
  // The host's name of the device: on Linux the kernel's bus and port path ("1-2.3"), on Windows
  // its device instance ID ("USB\VID_0F25&PID_0036\5&1A2B3C&0&2").
  std::string name;
  std::string vendor_id;
  std::string product_id;
  std::string manufacturer;
  std::string product;
  std::string serial;
  std::string speed_mbps;  // empty where the host does not tell it
  // The driver of each interface that has one ("usblp"; on Windows the device's service,
  // "usbprint"), in interface order.
  std::vector<std::string> drivers;
  // Where programs reach its printer interface: the nodes of the usblp driver ("/dev/usb/lp0"),
  // on Windows the device paths of the USB printing class.
  std::vector<std::string> nodes;
};

}  // namespace kestova
