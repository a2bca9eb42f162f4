/*
 * Finds the port number recorded for a USB printing device by turning its device path into a
 * registry key path and reading one value there.
 */
#include "platform/RegistryKey.h"
#include "usb/LoaderPort.h"

namespace kestova {
namespace {

constexpr wchar_t kDeviceClassesKey[] =
    L"SYSTEM\\CurrentControlSet\\Control\\DeviceClasses\\{28d78fad-5a12-11d1-ae5b-0000f803a8c2}";
constexpr wchar_t kInterfaceKeyStart[] = L"\\##?#";
constexpr wchar_t kDeviceParametersKey[] = L"\\#\\Device Parameters";
constexpr wchar_t kPortNumberValue[] = L"Port Number";
constexpr std::uint32_t kNoPortNumber = 0xFFFFFFFFu;
constexpr std::size_t kDevicePathLead = 4;  // the leading "\\?\" of a device path

}  // namespace

std::wstring UsbPortNumberKeyPath(const std::wstring& device_path) {
  const std::wstring rest =
      device_path.size() > kDevicePathLead ? device_path.substr(kDevicePathLead) : std::wstring();
  return kDeviceClassesKey + std::wstring(kInterfaceKeyStart) + rest + kDeviceParametersKey;
}

bool ReadUsbPortNumber(const std::wstring& device_path, std::uint32_t* number) {
  RegistryKey key(RegistryRoot::kLocalMachine, UsbPortNumberKeyPath(device_path),
                  RegistryKey::KeyModeRead);
  if (!key.IsOpen()) return false;
  // With the marker as fallback, a missing value and a stored 0xFFFFFFFF both fail the next test.
  const std::uint32_t value = key.ReadDword(kPortNumberValue, kNoPortNumber);
  if (value == kNoPortNumber) return false;
  *number = value;
  return true;
}

}  // namespace kestova
