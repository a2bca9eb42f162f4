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
  // Linux: the kernel's numbers of its bus and of the device on it (busnum, devnum), which name
  // its usbfs node /dev/bus/usb/BBB/DDD; 0 where sysfs gives none (and on Windows).
  unsigned bus_number = 0;
  unsigned device_number = 0;

  // Linux: each interface of its active configuration, in interface order (none on Windows).
  struct Interface {
    std::string name;             // "1-2:1.0"
    std::string interface_class;  // two hex digits as sysfs gives them ("07": a printer)
    std::string driver;           // empty when no driver took it
  };
  std::vector<Interface> interfaces;

  // The interface of the USB printing class, or null.
  const Interface* PrinterInterface() const {
    // (Not named "interface": Windows' headers define that word.)
    for (const Interface& each : interfaces) {
      if (each.interface_class == kPrinterClass) return &each;
    }
    return nullptr;
  }

  static constexpr char kPrinterClass[] = "07";
};

}  // namespace kestova
