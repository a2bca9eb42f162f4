#include "usb/linux/UsbfsPrintBus.h"

#include <algorithm>
#include <set>

#include "usb/LoaderModels.h"
#include "usb/linux/LoaderAccess.h"

namespace kestova {
namespace {

// The driver name sysfs gives an interface that a program has claimed through usbfs: no kernel
// driver, and the claim tells that it is held.
constexpr char kClaimedThroughUsbfs[] = "usbfs";
// The size of the read request sent at an open: every status packet fits, and it is a whole
// number of packets of any bulk endpoint, so that the device never sends more than it has room
// for (as the printer driver's buffer).
constexpr std::uint32_t kReadRequestBytes = 1024;
// A device that fails a transfer and is gone within this long failed it by leaving.
constexpr std::uint32_t kLeavingGraceMs = 200;

std::uint32_t ReadRequestBytes(const UsbfsPrinterInterface& printer) {
  const std::uint32_t packet = printer.in_packet_size == 0 ? 64 : printer.in_packet_size;
  return (kReadRequestBytes + packet - 1) / packet * packet;
}

}  // namespace

UsbfsPrintBus::UsbfsPrintBus(std::unique_ptr<UsbfsSessions> sessions, Roots roots,
                             RefusalStory story)
    : sessions_(std::move(sessions)), roots_(std::move(roots)), story_(std::move(story)) {
  if (!story_) {
    story_ = [sysfs = roots_.sysfs](const UsbDeviceFacts& device,
                                    const std::filesystem::path& node) {
      return RefusedLoaderStory(device.name, node,
                                NextAccessStep(ReadHostAccessFacts(sysfs, node)));
    };
  }
}

UsbfsPrintBus::~UsbfsPrintBus() {
  for (const auto& [handle, open] : open_) sessions_->Close(open.session);
}

std::vector<std::wstring> UsbfsPrintBus::Scan() {
  listed_.clear();
  std::vector<std::wstring> paths;
  if (sessions_ == nullptr) return paths;
  std::set<std::string> serials;
  for (UsbDeviceFacts& device : ListUsbDevicesOfVendor(roots_.sysfs, kLoaderVendorId)) {
    if (!IsLoaderProduct(device.vendor_id, device.product_id)) continue;
    const UsbDeviceFacts::Interface* printer = device.PrinterInterface();
    if (printer == nullptr || device.bus_number == 0 || device.device_number == 0) continue;
    // The printer driver's device is served through its node; no driver is taken off here.
    if (!printer->driver.empty() && printer->driver != kClaimedThroughUsbfs) continue;
    std::string serial = device.serial;
    // A path has to name one device: without a serial of its own, the kernel's name stands in.
    if (serial.empty() || !serials.insert(serial).second) serial += "&" + device.name;
    const std::wstring path = UsbPrintInterfacePath(device.vendor_id, device.product_id, serial);
    std::filesystem::path node = UsbfsNode(roots_.dev, device);
    listed_[path] = Listed{std::move(device), std::move(node)};
    paths.push_back(path);
  }
  return paths;
}

bool UsbfsPrintBus::StillListed(const Listed& listed) const {
  const std::filesystem::path device =
      roots_.sysfs / "bus" / "usb" / "devices" / listed.device.name;
  return SysfsAttribute(device / "devnum") == std::to_string(listed.device.device_number) &&
         SysfsAttribute(device / "serial") == listed.device.serial &&
         SysfsAttribute(device / "idProduct") == listed.device.product_id;
}

const UsbfsPrintBus::Listed* UsbfsPrintBus::Find(const std::wstring& path) {
  auto it = listed_.find(path);
  if (it == listed_.end()) {
    Scan();  // plugged in, or let go by its driver, since the last enumeration
    it = listed_.find(path);
  }
  return it == listed_.end() ? nullptr : &it->second;
}

UsbfsPrintBus::Opened* UsbfsPrintBus::FindOpen(UsbHandle handle) {
  const auto it = open_.find(handle);
  return it == open_.end() ? nullptr : &it->second;
}

std::vector<std::wstring> UsbfsPrintBus::DeviceInterfacePaths() { return Scan(); }

// The printing support's port numbers are Windows'; the node names the device here.
std::optional<std::uint32_t> UsbfsPrintBus::PortNumber(const std::wstring& /*path*/) {
  return std::nullopt;
}

std::wstring UsbfsPrintBus::DeviceNode(const std::wstring& path) {
  const Listed* listed = Find(path);
  return listed == nullptr ? std::wstring() : listed->node.wstring();
}

std::string UsbfsPrintBus::DeviceName(const std::wstring& path) {
  const Listed* listed = Find(path);
  return listed == nullptr ? std::string() : listed->device.name;
}

UsbOpenResult UsbfsPrintBus::Open(const std::wstring& path, bool overlapped) {
  if (sessions_ == nullptr) return {kInvalidUsbHandle, win_error::kFileNotFound};
  // A loader plugged in again has another node now, and its old one may be another device's: a
  // device that sysfs no longer shows as listed sends the bus to sysfs afresh.
  auto found = listed_.find(path);
  if (found == listed_.end() || !StillListed(found->second)) {
    Scan();
    found = listed_.find(path);
  }
  if (found == listed_.end()) return {kInvalidUsbHandle, win_error::kFileNotFound};
  const Listed* listed = &found->second;
  UsbfsSession session = 0;
  const UsbfsStatus opened = sessions_->Open(listed->node.string(), &session);
  if (opened != UsbfsStatus::kOk) {
    UsbOpenResult failed{kInvalidUsbHandle, win_error::kGenFailure};
    if (opened == UsbfsStatus::kAccess) {
      failed.error = win_error::kAccessDenied;
      failed.access_refused = true;
      failed.reason = story_(listed->device, listed->node);
    } else if (opened == UsbfsStatus::kNotFound || opened == UsbfsStatus::kNoDevice) {
      failed.error = win_error::kFileNotFound;
    }
    return failed;
  }
  const std::optional<UsbfsPrinterInterface> printer = sessions_->PrinterInterface(session);
  WindowsErrorCode refused = 0;
  if (!printer) {
    refused = win_error::kNotSupported;
  } else if (sessions_->KernelDriverActive(session, printer->number)) {
    // A driver took the device since it was listed: it is the driver's to serve now, never taken
    // from it, and no longer on this bus.
    refused = win_error::kFileNotFound;
  } else {
    const UsbfsStatus claimed = sessions_->Claim(session, *printer);
    if (claimed == UsbfsStatus::kBusy) {
      refused = win_error::kSharingViolation;
    } else if (claimed == UsbfsStatus::kNoDevice) {
      refused = win_error::kFileNotFound;
    } else if (claimed != UsbfsStatus::kOk) {
      refused = win_error::kGenFailure;
    }
  }
  if (refused != 0) {
    sessions_->Close(session);
    return {kInvalidUsbHandle, refused};
  }
  const UsbHandle handle = next_handle_++;
  Opened& open = open_[handle];
  open.session = session;
  open.printer = *printer;
  if (overlapped) SendReadRequest(open);
  return {handle, 0};
}

void UsbfsPrintBus::SendReadRequest(Opened& open) {
  if (open.reading) return;
  open.reading = sessions_->SubmitIn(open.session, open.printer.in_endpoint,
                                     ReadRequestBytes(open.printer)) == UsbfsStatus::kOk;
}

WindowsErrorCode UsbfsPrintBus::TransferError(Opened& open, UsbfsStatus status,
                                              std::uint8_t endpoint) {
  switch (status) {
    case UsbfsStatus::kOk:
      return 0;
    case UsbfsStatus::kTimeout:
      return win_error::kTimeout;
    case UsbfsStatus::kNoDevice:
    case UsbfsStatus::kNotFound:
      return win_error::kDeviceNotConnected;
    case UsbfsStatus::kInterrupted:
      return win_error::kOperationAborted;
    case UsbfsStatus::kStall:
      sessions_->ClearHalt(open.session, endpoint);
      return win_error::kGenFailure;
    default:
      break;
  }
  // A transfer fails a moment before the kernel lets go of a device that leaves: that is its
  // leaving, as the printer driver tells it.
  return sessions_->GoneWithin(open.session, kLeavingGraceMs) ? win_error::kDeviceNotConnected
                                                              : win_error::kGenFailure;
}

WindowsErrorCode UsbfsPrintBus::Write(UsbHandle handle, const std::uint8_t* data,
                                      std::uint32_t length, std::uint32_t* bytes_written,
                                      std::uint32_t timeout_ms) {
  *bytes_written = 0;
  Opened* open = FindOpen(handle);
  if (open == nullptr) return win_error::kInvalidHandle;
  // The request ends once the device has taken every byte: nothing is left on its way that a
  // close could cancel.
  const UsbfsStatus status = sessions_->BulkOut(open->session, open->printer.out_endpoint, data,
                                                length, bytes_written, timeout_ms);
  return TransferError(*open, status, open->printer.out_endpoint);
}

WindowsErrorCode UsbfsPrintBus::TakeEnded(Opened& open, UsbfsStatus status,
                                          std::vector<std::uint8_t> bytes, std::uint8_t* buffer,
                                          std::uint32_t length, std::uint32_t* bytes_read) {
  open.reading = false;
  open.waiting.insert(open.waiting.end(), bytes.begin(), bytes.end());
  // What came before a failure is still the device's answer.
  if (status != UsbfsStatus::kOk && open.waiting.empty()) {
    return TransferError(open, status, open.printer.in_endpoint);
  }
  const auto count = static_cast<std::uint32_t>(std::min<std::size_t>(open.waiting.size(), length));
  std::copy_n(open.waiting.begin(), count, buffer);
  open.waiting.erase(open.waiting.begin(), open.waiting.begin() + count);
  *bytes_read = count;
  // As the printer driver does, the next request goes out once all that came was taken.
  if (open.waiting.empty() && status == UsbfsStatus::kOk) SendReadRequest(open);
  return 0;
}

WindowsErrorCode UsbfsPrintBus::Read(UsbHandle handle, std::uint8_t* buffer, std::uint32_t length,
                                     std::uint32_t* bytes_read, std::uint32_t timeout_ms) {
  *bytes_read = 0;
  Opened* open = FindOpen(handle);
  if (open == nullptr) return win_error::kInvalidHandle;
  if (!open->waiting.empty())
    return TakeEnded(*open, UsbfsStatus::kOk, {}, buffer, length, bytes_read);
  SendReadRequest(*open);
  if (!open->reading) return win_error::kGenFailure;
  std::vector<std::uint8_t> bytes;
  const UsbfsStatus status = sessions_->AwaitIn(open->session, timeout_ms, &bytes);
  if (status == UsbfsStatus::kTimeout) {
    // Cancelled at its time-out; what came meanwhile is the answer after all.
    bytes = sessions_->CancelIn(open->session);
    open->reading = false;
    if (bytes.empty()) return win_error::kTimeout;
    return TakeEnded(*open, UsbfsStatus::kInterrupted, std::move(bytes), buffer, length,
                     bytes_read);
  }
  return TakeEnded(*open, status, std::move(bytes), buffer, length, bytes_read);
}

WindowsErrorCode UsbfsPrintBus::ReadWaiting(UsbHandle handle, std::uint8_t* buffer,
                                            std::uint32_t length, std::uint32_t* bytes_read) {
  *bytes_read = 0;
  Opened* open = FindOpen(handle);
  if (open == nullptr) return win_error::kInvalidHandle;
  if (!open->waiting.empty())
    return TakeEnded(*open, UsbfsStatus::kOk, {}, buffer, length, bytes_read);
  SendReadRequest(*open);
  if (!open->reading) return win_error::kGenFailure;
  std::vector<std::uint8_t> bytes;
  const UsbfsStatus status = sessions_->AwaitIn(open->session, 0, &bytes);
  // Not ended: nothing waits, and the request stays out for the next read.
  if (status == UsbfsStatus::kTimeout) return 0;
  return TakeEnded(*open, status, std::move(bytes), buffer, length, bytes_read);
}

bool UsbfsPrintBus::Close(UsbHandle handle) {
  const auto it = open_.find(handle);
  if (it == open_.end()) return false;
  sessions_->Close(it->second.session);
  open_.erase(it);
  return true;
}

}  // namespace kestova
