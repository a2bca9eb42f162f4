/*
 * Joins a usblp backend and an optional usbfs backend into one bus. Listing, port number and node
 * lookups ask usblp first and use usbfs to fill gaps. Open picks a backend for the path and
 * records it under a new handle; reads, writes and Close then find that backend through the handle
 * table, so they work only on handles Open returned and Close has not yet retired. The free
 * functions at the end build the bus and supply the host's wording.
 */
#include "usb/linux/LinuxUsbPrintBus.h"

#include <algorithm>
#include <set>

#include "usb/LoaderModels.h"
#include "usb/SystemUsbPrintBus.h"
#include "usb/linux/LoaderAccess.h"
#include "usb/linux/VendorUsbDevices.h"

namespace kestova {
namespace {

// Said only when sysfs shows no USB device of the loader at all.
constexpr wchar_t kNoDeviceAdvice[] =
    L"plug the loader in, switch it on and check its USB cable at both ends";
constexpr char kPrinterNodes[] = "/dev/usb/lp";

}  // namespace

// `usblp` must not be null: it is called without a check, while each use of `usbfs` is guarded.
LinuxUsbPrintBus::LinuxUsbPrintBus(std::unique_ptr<UsblpPrintBus> usblp,
                                   std::unique_ptr<UsbfsPrintBus> usbfs, UsbfsPrintBus::Roots roots)
    : usblp_(std::move(usblp)), usbfs_(std::move(usbfs)), roots_(std::move(roots)) {}

std::vector<std::wstring> LinuxUsbPrintBus::DeviceInterfacePaths() {
  // The printer driver's nodes first: the way every other program reaches a printer, and one
  // that needs no access to the USB device itself.
  std::vector<std::wstring> paths = usblp_->DeviceInterfacePaths();
  if (usbfs_ == nullptr) return paths;
  // With usblp giving A, B and usbfs giving B, C, the result is A, B, C.
  const std::set<std::wstring> listed(paths.begin(), paths.end());
  for (std::wstring& path : usbfs_->DeviceInterfacePaths()) {
    if (listed.count(path) == 0) paths.push_back(std::move(path));
  }
  return paths;
}

std::optional<std::uint32_t> LinuxUsbPrintBus::PortNumber(const std::wstring& path) {
  const std::optional<std::uint32_t> number = usblp_->PortNumber(path);
  if (number || usbfs_ == nullptr) return number;
  return usbfs_->PortNumber(path);
}

std::wstring LinuxUsbPrintBus::DeviceNode(const std::wstring& path) {
  std::wstring node = usblp_->DeviceNode(path);
  if (node.empty() && usbfs_ != nullptr) node = usbfs_->DeviceNode(path);
  return node;
}

UsbOpenResult LinuxUsbPrintBus::Open(const std::wstring& path, bool overlapped) {
  // The bus that had the device last is asked first; the other one when it has the device no
  // more (its printer node gone, or a driver took it from usbfs).
  UsbPrintBus* bus = usblp_.get();
  UsbPrintBus* other = usbfs_.get();
  // A path with no successful open yet starts at usblp.
  if (const auto served = served_by_.find(path);
      served != served_by_.end() && served->second == usbfs_.get()) {
    std::swap(bus, other);
  }
  UsbOpenResult opened = bus->Open(path, overlapped);
  // Only a missing file moves on to the other bus. A sharing violation or a refusal is returned as
  // it is, since that bus still has the device.
  if (opened.handle == kInvalidUsbHandle && opened.error == win_error::kFileNotFound &&
      other != nullptr) {
    bus = other;
    // This replaces the first result, so when both fail the caller gets the second bus's error and
    // reason.
    opened = other->Open(path, overlapped);
  }
  if (opened.handle == kInvalidUsbHandle) return opened;
  served_by_[path] = bus;
  // Each backend numbers its handles by itself, so the two could give out equal values. Counting
  // up from 1 keeps ours distinct and clear of kInvalidUsbHandle (-1).
  const UsbHandle ours = next_handle_++;
  handles_[ours] = Routed{bus, opened.handle};
  opened.handle = ours;
  return opened;
}

// The pointer refers into `handles_` and is valid only until Close erases that entry.
const LinuxUsbPrintBus::Routed* LinuxUsbPrintBus::Route(UsbHandle handle) const {
  const auto it = handles_.find(handle);
  return it == handles_.end() ? nullptr : &it->second;
}

WindowsErrorCode LinuxUsbPrintBus::Write(UsbHandle handle, const std::uint8_t* data,
                                         std::uint32_t length, std::uint32_t* bytes_written,
                                         std::uint32_t timeout_ms) {
  const Routed* routed = Route(handle);
  if (routed == nullptr) {
    *bytes_written = 0;
    return win_error::kInvalidHandle;
  }
  return routed->bus->Write(routed->handle, data, length, bytes_written, timeout_ms);
}

WindowsErrorCode LinuxUsbPrintBus::Read(UsbHandle handle, std::uint8_t* buffer,
                                        std::uint32_t length, std::uint32_t* bytes_read,
                                        std::uint32_t timeout_ms) {
  const Routed* routed = Route(handle);
  if (routed == nullptr) {
    *bytes_read = 0;
    return win_error::kInvalidHandle;
  }
  return routed->bus->Read(routed->handle, buffer, length, bytes_read, timeout_ms);
}

// Forwarded rather than inherited: the default would do a timed Read here and pass over a
// backend's own cheaper look.
WindowsErrorCode LinuxUsbPrintBus::ReadWaiting(UsbHandle handle, std::uint8_t* buffer,
                                               std::uint32_t length, std::uint32_t* bytes_read) {
  const Routed* routed = Route(handle);
  if (routed == nullptr) {
    *bytes_read = 0;
    return win_error::kInvalidHandle;
  }
  return routed->bus->ReadWaiting(routed->handle, buffer, length, bytes_read);
}

bool LinuxUsbPrintBus::Close(UsbHandle handle) {
  const auto it = handles_.find(handle);
  if (it == handles_.end()) return false;
  // The entry goes only after the backend has closed, so a failed close leaves the handle usable
  // for another try.
  if (!it->second.bus->Close(it->second.handle)) return false;
  handles_.erase(it);
  return true;
}

std::wstring LinuxUsbPrintBus::UnlistedLoaderStory() {
  // Holds device names, not paths, because the sysfs records below are matched by name.
  std::set<std::string> listed;
  for (const std::wstring& path : usblp_->DeviceInterfacePaths()) {
    listed.insert(usblp_->DeviceName(path));
  }
  if (usbfs_ != nullptr) {
    for (const std::wstring& path : usbfs_->DeviceInterfacePaths()) {
      listed.insert(usbfs_->DeviceName(path));
    }
  }
  for (const UsbDeviceFacts& device : ListUsbDevicesOfVendor(roots_.sysfs, kLoaderVendorId)) {
    if (!IsLoaderProduct(device.vendor_id, device.product_id) || listed.count(device.name) != 0) {
      continue;
    }
    const std::filesystem::path node = UsbfsNode(roots_.dev, device);
    // The first unlisted loader device decides the story; later ones are not looked at.
    return UnreachableLoaderStory(device, NextAccessStep(ReadHostAccessFacts(roots_.sysfs, node)));
  }
  return {};
}

std::unique_ptr<UsbPrintBus> CreateSystemUsbPrintBus() {
  // May be null when libusb does not start; the usbfs bus is built all the same.
  std::unique_ptr<UsbfsSessions> sessions = CreateLibusbSessions();
  return std::make_unique<LinuxUsbPrintBus>(
      std::make_unique<UsblpPrintBus>(),
      std::make_unique<UsbfsPrintBus>(std::move(sessions), UsbfsPrintBus::Roots{}));
}

std::wstring NoLoaderDeviceAdvice() { return kNoDeviceAdvice; }

std::wstring HostDeviceNode(std::uint32_t port_number) {
  // sizeof counts the closing NUL, hence the minus one: 12 - 1 copies 11 characters, and port 3
  // gives /dev/usb/lp3.
  return std::wstring(kPrinterNodes, kPrinterNodes + sizeof kPrinterNodes - 1) +
         std::to_wstring(port_number);
}

}  // namespace kestova
