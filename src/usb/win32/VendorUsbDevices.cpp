/*
 * Lists one vendor's present USB devices from SetupAPI as UsbDeviceFacts. The IDs and serial are
 * cut out of each device's instance ID, the descriptive texts come from registry properties, and
 * the nodes come from the printing paths that SetupApiUsbPrintBus enumerates once before the loop.
 * A property that cannot be read is left empty and the device is still listed.
 */
#include "usb/win32/VendorUsbDevices.h"

// clang-format off
#include <windows.h>
#include <setupapi.h>
// clang-format on

#include <algorithm>
#include <cctype>
#include <string>

#include "platform/WideText.h"
#include "usb/win32/SetupApiUsbPrintBus.h"

namespace kestova {
namespace {

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// A text property of the device from the registry SetupAPI keeps, empty where it has none.
std::string Property(HDEVINFO set, SP_DEVINFO_DATA* device, DWORD property) {
  // The buffer starts zeroed and the call is offered one wchar_t less than its size, so the text
  // stays terminated. Of a REG_MULTI_SZ value only the first string is taken.
  wchar_t value[512] = {};
  DWORD type = 0;
  if (!SetupDiGetDeviceRegistryPropertyW(set, device, property, &type,
                                         reinterpret_cast<BYTE*>(value), sizeof value - 2,
                                         nullptr) ||
      (type != REG_SZ && type != REG_MULTI_SZ)) {
    return {};
  }
  return ToUtf8(value);
}

// The four hex digits after `key` ("VID_", "PID_") in an upper-case instance ID, lower-cased.
std::string IdAfter(const std::string& instance, const char* key) {
  // The 8 is the four-character key plus four digits. In "USB\VID_12AB&PID_0034\X1" the key "VID_"
  // is at 4, so the digits start at 8 and give "12ab".
  const std::size_t at = instance.find(key);
  if (at == std::string::npos || instance.size() < at + 8) return {};
  return Lower(instance.substr(at + 4, 4));
}

}  // namespace

std::vector<UsbDeviceFacts> ListUsbDevicesOfVendor(std::string_view vendor_id) {
  std::vector<UsbDeviceFacts> devices;
  const HDEVINFO set =
      SetupDiGetClassDevsW(nullptr, L"USB", nullptr, DIGCF_ALLCLASSES | DIGCF_PRESENT);
  if (set == INVALID_HANDLE_VALUE) return devices;
  const std::string vendor = Lower(std::string(vendor_id));
  std::vector<std::wstring> printing_paths = SetupApiUsbPrintBus().DeviceInterfacePaths();
  SP_DEVINFO_DATA device{};
  // SetupAPI checks this size and refuses the structure if it is not set before the first call.
  device.cbSize = sizeof device;
  for (DWORD index = 0; SetupDiEnumDeviceInfo(set, index, &device); ++index) {
    wchar_t instance_id[512] = {};
    if (!SetupDiGetDeviceInstanceIdW(set, &device, instance_id, 511, nullptr)) continue;
    std::string instance = ToUtf8(instance_id);
    std::string upper = instance;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    // Instances without a vendor ID, such as root hubs, yield an empty string here.
    if (IdAfter(upper, "VID_") != vendor) continue;
    UsbDeviceFacts facts;
    facts.name = instance;
    facts.vendor_id = vendor;
    facts.product_id = IdAfter(upper, "PID_");
    facts.manufacturer = Property(set, &device, SPDRP_MFG);
    facts.product = Property(set, &device, SPDRP_FRIENDLYNAME);
    if (facts.product.empty()) facts.product = Property(set, &device, SPDRP_DEVICEDESC);
    // The last part of the instance ID is the device's serial unless Windows made it up, which
    // it marks with "&".
    const std::size_t last = instance.rfind('\\');
    // The search starts at the last backslash, so the "&" between VID and PID does not count: an
    // ending of "\X1" gives serial "X1", while "\5&1A2B&0&3" leaves it empty.
    if (last != std::string::npos && instance.find('&', last) == std::string::npos) {
      facts.serial = instance.substr(last + 1);
    }
    const std::string service = Property(set, &device, SPDRP_SERVICE);
    if (!service.empty()) facts.drivers.push_back(service);
    const std::string match = "vid_" + facts.vendor_id + "&pid_" + facts.product_id;
    for (const std::wstring& path : printing_paths) {
      const std::string text = ToUtf8(path);
      // The path is lowered only for the comparison, since `match` is in lower case; the node
      // keeps its original spelling.
      if (Lower(text).find(match) != std::string::npos) facts.nodes.push_back(text);
    }
    devices.push_back(std::move(facts));
  }
  SetupDiDestroyDeviceInfoList(set);
  return devices;
}

}  // namespace kestova
