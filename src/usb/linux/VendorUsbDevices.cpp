/*
 * Builds UsbDeviceFacts for one vendor's USB devices out of plain sysfs text files, and forms the
 * paths by which such devices are addressed. ListUsbDevicesOfVendor walks the device folders,
 * filters on idVendor, fills the facts through Attribute and Number, then has ReadInterfaces add
 * interfaces, drivers and nodes. An unreadable attribute becomes an empty string or 0, so a device
 * with gaps is still listed. No state is kept between calls.
 */
#include "usb/linux/VendorUsbDevices.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <system_error>

#include "platform/ShownText.h"
#include "platform/WideText.h"
#include "usb/LoaderModels.h"
#include "usb/UsbPrintBus.h"

namespace kestova {
namespace {

namespace fs = std::filesystem;

// Trailing white space is trimmed, leading space is kept. A missing file and a blank first line
// both give an empty string, so callers cannot tell them apart.
std::string Attribute(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  if (!in || !std::getline(in, line)) return {};
  while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
  return line;
}

// Lengths must agree, so "4b8" does not match "04b8". The casts matter because tolower is
// undefined for negative char values.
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
    // The colon belongs to the prefix: inside device "1-1" it accepts "1-1:1.0" but rejects
    // "1-1.2", a device plugged in behind it.
    if (entry.path().filename().string().rfind(facts->name + ":", 0) == 0) {
      interfaces.push_back(entry.path());
    }
  }
  std::sort(interfaces.begin(), interfaces.end());
  for (const fs::path& interface : interfaces) {
    UsbDeviceFacts::Interface described{
        interface.filename().string(), Attribute(interface / "bInterfaceClass"), {}};
    // The last part of the link's target is the driver's name. An interface with no driver bound
    // has no link; it is still listed, with an empty driver.
    const fs::path driver = fs::read_symlink(interface / "driver", error);
    if (!error) {
      described.driver = driver.filename().string();
      facts->drivers.push_back(described.driver);
    }
    error.clear();
    facts->interfaces.push_back(std::move(described));
    std::vector<std::string> nodes;
    for (const fs::directory_entry& node : fs::directory_iterator(interface / "usbmisc", error)) {
      nodes.push_back("/dev/usb/" + node.path().filename().string());
    }
    error.clear();
    // Sorted as text within one interface, then appended, so the nodes follow the interface order
    // and lp10 comes before lp2.
    std::sort(nodes.begin(), nodes.end());
    facts->nodes.insert(facts->nodes.end(), nodes.begin(), nodes.end());
  }
}

// A decimal attribute; 0 when it is missing or no number.
unsigned Number(const fs::path& file) {
  const std::string text = Attribute(file);
  // Nine digits at most keeps the value within a 32-bit unsigned (999999999) and stoul from
  // throwing.
  if (text.empty() || text.size() > 9 ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return 0;
  }
  return static_cast<unsigned>(std::stoul(text));
}

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

}  // namespace

std::wstring UsbPrintInterfacePath(std::string vendor_id, std::string product_id,
                                   const std::string& serial) {
  // The device's serial is its own text: shown as text wherever the path is.
  return L"\\\\?\\usb#vid_" + FromUtf8(Lower(std::move(vendor_id))) + L"&pid_" +
         FromUtf8(Lower(std::move(product_id))) + L"#" + ShownText(FromUtf8(serial)) + L"#" +
         kUsbPrintInterfaceClass;
}

bool IsLoaderProduct(const std::string& vendor_id, const std::string& product_id) {
  // Only the arguments are lowered, so kLoaderVendorId and each usb_product_id must be stored in
  // lower case to match.
  if (Lower(vendor_id) != kLoaderVendorId) return false;
  const std::string product = Lower(product_id);
  return std::any_of(kLoaderModels.begin(), kLoaderModels.end(),
                     [&](const LoaderModel* model) { return model->usb_product_id == product; });
}

std::string SysfsAttribute(const fs::path& file) { return Attribute(file); }

fs::path UsbfsNode(const fs::path& dev, const UsbDeviceFacts& device) {
  char bus[8];
  char number[8];
  // The remainder keeps each number to three digits, which fits the buffers; bus 1, device 12
  // gives bus/usb/001/012.
  std::snprintf(bus, sizeof bus, "%03u", device.bus_number % 1000);
  std::snprintf(number, sizeof number, "%03u", device.device_number % 1000);
  return dev / "bus" / "usb" / bus / number;
}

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
    facts.bus_number = Number(device / "busnum");
    facts.device_number = Number(device / "devnum");
    ReadInterfaces(device, &facts);
    devices.push_back(std::move(facts));
  }
  // Directory iteration has no set order, so sorting makes the result repeatable. Names compare as
  // text: "1-10" precedes "1-2".
  std::sort(devices.begin(), devices.end(),
            [](const UsbDeviceFacts& a, const UsbDeviceFacts& b) { return a.name < b.name; });
  return devices;
}

}  // namespace kestova
