/*
 * Lists the present USB printing interfaces through SetupAPI and moves bytes to and from one of
 * them through Windows file handles. A path from the enumeration is the key for both the
 * port-number lookup and Open, whose handle then goes to Write, Read and finally Close. The bus
 * keeps no state between calls, so the caller owns an opened handle until it passes it to Close.
 * Time-outs and cancelling are left to the overlapped request helpers, whose error codes are
 * passed on unchanged.
 */
#include "usb/win32/SetupApiUsbPrintBus.h"

// clang-format off
#include <windows.h>
#include <setupapi.h>
// clang-format on

#include <memory>
#include <new>

#include "usb/LoaderPort.h"
#include "usb/SystemUsbPrintBus.h"
#include "usb/win32/OverlappedIo.h"

namespace kestova {
namespace {

constexpr wchar_t kNoDeviceAdvice[] =
    L"no USB printing device of the loader (vendor 0F25) was found: plug the loader in, switch it "
    L"on and see that no other program or print queue holds it";

// The USB printing device-interface class, {28d78fad-5a12-11d1-ae5b-0000f803a8c2}.
constexpr GUID kUsbPrintInterfaceGuid = {
    0x28d78fad, 0x5a12, 0x11d1, {0xae, 0x5b, 0x00, 0x00, 0xf8, 0x03, 0xa8, 0xc2}};

// A UsbHandle is the Windows handle itself in another type, so Open casts one way and this casts
// back, with no lookup table between.
HANDLE AsHandle(UsbHandle handle) { return reinterpret_cast<HANDLE>(handle); }

// The device path of one enumerated interface, or nothing when its detail record cannot be had.
std::optional<std::wstring> InterfacePath(HDEVINFO set, SP_DEVICE_INTERFACE_DATA* interface_data) {
  // Stays zero when the sizing call below fails before it can report a size, which the size check
  // then catches.
  DWORD required = 0;
  // With no buffer this call is expected to fail and only report the size, so its result is
  // ignored.
  SetupDiGetDeviceInterfaceDetailW(set, interface_data, nullptr, 0, &required, nullptr);
  if (required < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W)) return std::nullopt;

  // The record is variable-sized: its fixed part, then the path; the size field names only the
  // fixed part.
  std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[required]);
  if (buffer == nullptr) return std::nullopt;
  auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(buffer.get());
  // SetupAPI refuses the record unless this is set before the call.
  detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
  SP_DEVINFO_DATA device{};
  device.cbSize = sizeof device;
  if (!SetupDiGetDeviceInterfaceDetailW(set, interface_data, detail, required, nullptr, &device)) {
    return std::nullopt;
  }
  return std::wstring(detail->DevicePath);
}

}  // namespace

std::vector<std::wstring> SetupApiUsbPrintBus::DeviceInterfacePaths() {
  std::vector<std::wstring> paths;
  const ScopedHandle set(SetupDiGetClassDevsW(&kUsbPrintInterfaceGuid, nullptr, nullptr,
                                              DIGCF_PRESENT | DIGCF_DEVICEINTERFACE),
                         INVALID_HANDLE_VALUE, &SetupDiDestroyDeviceInfoList);
  // A failed query looks to the caller like a bus without devices.
  if (!set.IsValid()) return paths;

  SP_DEVICE_INTERFACE_DATA interface_data{};
  interface_data.cbSize = sizeof interface_data;
  // The enumeration ends at the first index the system refuses, normally the one past the last
  // interface.
  for (DWORD index = 0; SetupDiEnumDeviceInterfaces(set.Get(), nullptr, &kUsbPrintInterfaceGuid,
                                                    index, &interface_data);
       ++index) {
    // An interface without a readable path is skipped, and the later ones are still listed.
    if (auto path = InterfacePath(set.Get(), &interface_data)) paths.push_back(std::move(*path));
  }
  return paths;
}

std::optional<std::uint32_t> SetupApiUsbPrintBus::PortNumber(const std::wstring& path) {
  std::uint32_t number = 0;
  if (!ReadUsbPortNumber(path, &number)) return std::nullopt;
  return number;
}

UsbOpenResult SetupApiUsbPrintBus::Open(const std::wstring& path, bool overlapped) {
  // No sharing: while the tool holds the device no other program can talk to the loader.
  const HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                    OPEN_EXISTING, overlapped ? FILE_FLAG_OVERLAPPED : 0, nullptr);
  // The error is read straight after CreateFileW, before another system call can replace it.
  if (handle == INVALID_HANDLE_VALUE) return {kInvalidUsbHandle, GetLastError()};
  return {reinterpret_cast<UsbHandle>(handle), win_error::kSuccess};
}

WindowsErrorCode SetupApiUsbPrintBus::Write(UsbHandle handle, const std::uint8_t* data,
                                            std::uint32_t length, std::uint32_t* bytes_written,
                                            std::uint32_t timeout_ms) {
  // WriteWithTimeout sets the count only on success, so a failed write reports 0 bytes instead of
  // leaving the caller's variable unset.
  DWORD count = 0;
  const WindowsErrorCode result =
      WriteWithTimeout(AsHandle(handle), data, length, &count, timeout_ms);
  if (bytes_written != nullptr) *bytes_written = count;
  return result;
}

WindowsErrorCode SetupApiUsbPrintBus::Read(UsbHandle handle, std::uint8_t* buffer,
                                           std::uint32_t length, std::uint32_t* bytes_read,
                                           std::uint32_t timeout_ms) {
  // As in Write, a failed read reports 0 bytes; `buffer` is filled only on success.
  DWORD count = 0;
  const WindowsErrorCode result =
      ReadWithTimeout(AsHandle(handle), buffer, length, &count, timeout_ms);
  if (bytes_read != nullptr) *bytes_read = count;
  return result;
}

bool SetupApiUsbPrintBus::Close(UsbHandle handle) { return CloseHandle(AsHandle(handle)) != FALSE; }

std::wstring NoLoaderDeviceAdvice() { return kNoDeviceAdvice; }

std::wstring HostDeviceNode(std::uint32_t /*port_number*/) { return {}; }

std::unique_ptr<UsbPrintBus> CreateSystemUsbPrintBus() {
  return std::make_unique<SetupApiUsbPrintBus>();
}

}  // namespace kestova
