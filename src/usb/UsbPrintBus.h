#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/WindowsError.h"

namespace kestova {

// An open device; kInvalidUsbHandle when none. The bus that opened it owns what stands behind it
// until Close.
using UsbHandle = std::intptr_t;
inline constexpr UsbHandle kInvalidUsbHandle = -1;

struct UsbOpenResult {
  UsbOpenResult() = default;
  UsbOpenResult(UsbHandle opened, WindowsErrorCode failure) : handle(opened), error(failure) {}

  UsbHandle handle = kInvalidUsbHandle;
  WindowsErrorCode error = 0;  // the reason when handle is invalid
  // The backend's own account of a failure when it says more than the code's text does (which
  // node, and what to do about it); empty otherwise.
  std::wstring reason;
  // The device is present and free, but this user may not open it. Such a device is still listed
  // and can become the loader's port, so that every transfer names the refusal (as a device that
  // another program holds, whose open fails with a sharing violation, is).
  bool access_refused = false;

  // The device is there, but another program has it open (usblp's EBUSY, another copy's lock,
  // Windows' sharing violation).
  bool HeldByOther() const {
    return handle == kInvalidUsbHandle && error == win_error::kSharingViolation;
  }
};

// What port discovery and port transfer need of the OS: the USB printing device-interface class
// and its devices. Production binds the Windows (SetupAPI, overlapped CreateFileW) or Linux (usblp)
// backend; the virtual loader and the test double bind their own.
class UsbPrintBus {
 public:
  virtual ~UsbPrintBus() = default;

  // Device-interface paths of the present interfaces of the USB printing class, in the platform's
  // enumeration order. Empty when none are present or the enumeration fails.
  virtual std::vector<std::wstring> DeviceInterfacePaths() = 0;

  // The port number the platform's printing support recorded for a path, or none.
  virtual std::optional<std::uint32_t> PortNumber(const std::wstring& path) = 0;

  // Opens the path for reading and writing without sharing (exclusive), existing device only;
  // `overlapped` asks for time-limited, cancellable requests.
  virtual UsbOpenResult Open(const std::wstring& path, bool overlapped) = 0;

  // One write request on a handle opened for overlapped use, bounded by `timeout_ms`. Returns 0 or
  // a Windows error code (1460 when it did not finish in time); `bytes_written` gets the count of
  // bytes moved.
  virtual WindowsErrorCode Write(UsbHandle handle, const std::uint8_t* data, std::uint32_t length,
                                 std::uint32_t* bytes_written, std::uint32_t timeout_ms) = 0;

  // One read request, as Write. A read may complete with 0 bytes and no error.
  virtual WindowsErrorCode Read(UsbHandle handle, std::uint8_t* buffer, std::uint32_t length,
                                std::uint32_t* bytes_read, std::uint32_t timeout_ms) = 0;

  // What already waits on the device for the host, taken without waiting for more: 0 with
  // `bytes_read` 0 when nothing waits, else as Read. The transport looks before every frame, so a
  // look must cost nothing when nothing waits; the default, for a platform without a cheaper look,
  // is a read bounded by kWaitingReadMs.
  virtual WindowsErrorCode ReadWaiting(UsbHandle handle, std::uint8_t* buffer, std::uint32_t length,
                                       std::uint32_t* bytes_read);

  // Closes the handle; false when closing failed (the handle then stays open).
  virtual bool Close(UsbHandle handle) = 0;

  // The system's own name of the device behind a path where it has one besides the path (the
  // /dev/usb/lpN node on Linux), so that an operator can name a device as the system shows it.
  // Empty where the path is the only name.
  virtual std::wstring DeviceNode(const std::wstring& path) {
    (void)path;
    return {};
  }

  // Why no device of the loader is listed although the host sees one (on the bus, but held by no
  // driver this bus speaks through and closed to this user, say), with the one next step; empty
  // when the host shows no device of the loader at all, which NoLoaderDeviceAdvice then tells.
  virtual std::wstring UnlistedLoaderStory() { return {}; }
};

// The default look's bound: a read this short finds a packet that already waits.
inline constexpr std::uint32_t kWaitingReadMs = 50;

// The USB printing device-interface class.
inline constexpr wchar_t kUsbPrintInterfaceClass[] = L"{28d78fad-5a12-11d1-ae5b-0000f803a8c2}";

}  // namespace kestova
