#include "usb/linux/VendorUsbDevices.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <system_error>

namespace kestova {
namespace {

namespace fs = std::filesystem;

std::string Attribute(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  if (!in || !std::getline(in, line)) return {};
  while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
  return line;
}

bool SameHex(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// The device's interfaces are the folders named "<device>:<configuration>.<interface>".
void ReadInterfaces(const fs::path& device, UsbDeviceFacts* facts) {
  std::vector<fs::path> interfaces;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(device, error)) {
    if (entry.path().filename().string().rfind(facts->name + ":", 0) == 0) {
      interfaces.push_back(entry.path());
    }
  }
  std::sort(interfaces.begin(), interfaces.end());
  for (const fs::path& interface : interfaces) {
    const fs::path driver = fs::read_symlink(interface / "driver", error);
    if (!error) facts->drivers.push_back(driver.filename().string());
    error.clear();
    std::vector<std::string> nodes;
    for (const fs::directory_entry& node : fs::directory_iterator(interface / "usbmisc", error)) {
      nodes.push_back("/dev/usb/" + node.path().filename().string());
    }
    error.clear();
    std::sort(nodes.begin(), nodes.end());
    facts->nodes.insert(facts->nodes.end(), nodes.begin(), nodes.end());
  }
}

}  // namespace

std::vector<UsbDeviceFacts> ListUsbDevicesOfVendor(const fs::path& sysfs,
                                                   std::string_view vendor_id) {
  std::vector<UsbDeviceFacts> devices;
  std::error_code error;
  for (const fs::directory_entry& entry :
       fs::directory_iterator(sysfs / "bus" / "usb" / "devices", error)) {
    const fs::path& device = entry.path();
    // Interfaces are listed beside their devices; only devices carry idVendor.
    const std::string vendor = Attribute(device / "idVendor");
    if (vendor.empty() || !SameHex(vendor, vendor_id)) continue;
    UsbDeviceFacts facts;
    facts.name = device.filename().string();
    facts.vendor_id = vendor;
    facts.product_id = Attribute(device / "idProduct");
    facts.manufacturer = Attribute(device / "manufacturer");
    facts.product = Attribute(device / "product");
    facts.serial = Attribute(device / "serial");
    facts.speed_mbps = Attribute(device / "speed");
    ReadInterfaces(device, &facts);
    devices.push_back(std::move(facts));
  }
  std::sort(devices.begin(), devices.end(),
            [](const UsbDeviceFacts& a, const UsbDeviceFacts& b) { return a.name < b.name; });
  return devices;
}

}  // namespace kestova
