#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kestova {

// One USB device as sysfs describes it, for the support report: what the kernel was told by the
// device and which drivers took its interfaces, whether or not a loader port was opened on it.
struct UsbDeviceFacts {
  std::string name;  // the kernel's name of the device: bus and port path ("1-2.3")
  std::string vendor_id;
  std::string product_id;
  std::string manufacturer;
  std::string product;
  std::string serial;
  std::string speed_mbps;
  // The kernel's numbers of its bus and of the device on it (busnum, devnum), which name its
  // usbfs node /dev/bus/usb/BBB/DDD; 0 where sysfs gives none.
  unsigned bus_number = 0;
  unsigned device_number = 0;
  // The driver of each interface that has one ("usblp"), in interface order.
  std::vector<std::string> drivers;
  // The printer nodes the usblp driver made for it ("/dev/usb/lp0").
  std::vector<std::string> nodes;

  // Each interface of its active configuration, in interface order.
  struct Interface {
    std::string name;             // "1-2:1.0"
    std::string interface_class;  // two hex digits as sysfs gives them ("07": a printer)
    std::string driver;           // empty when no driver took it
  };
  std::vector<Interface> interfaces;

  // The interface of the USB printing class, or null.
  const Interface* PrinterInterface() const;
};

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
