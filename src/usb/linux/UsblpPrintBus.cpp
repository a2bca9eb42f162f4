#include "usb/linux/UsblpPrintBus.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <memory>
#include <set>
#include <system_error>

#include "platform/HostPath.h"
#include "platform/ShownText.h"
#include "platform/WideText.h"
#include "platform/posix/ErrnoMapping.h"
#include "usb/linux/VendorUsbDevices.h"

namespace kestova {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr char kNodePrefix[] = "lp";
constexpr wchar_t kAccessRefusedText[] = L"Permission to open ";
constexpr wchar_t kAccessRefusedTail[] =
    L" was refused: install the loader's udev rule (60-kestova-utilities.rules in "
    L"/usr/lib/udev/rules.d) or add this user to the lp group (usermod -aG lp USER, then log in "
    L"again), then unplug the loader and plug it in again";
// usblp fails a transfer with EIO when its device leaves under it, a moment before the node
// reports the hang-up; a node that hangs up within this long after an EIO lost its device.
constexpr int kLeavingGraceMs = 200;
// A driver that reports room for a write and then refuses it is asked again after this pause
// (never beyond the write's deadline) rather than at once, which would spin.
constexpr int kRefusedWriteRetryMs = 5;
// How far above the usblp interface the USB device directory (with idVendor) may lie.
constexpr int kParentLevels = 3;

// The first line of a sysfs attribute, without its line end; empty when it cannot be read.
std::string ReadAttribute(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  if (!in || !std::getline(in, line)) return {};
  while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
  return line;
}

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// The number after "lp", or none for any other name.
std::optional<std::uint32_t> NodeIndex(const std::string& name) {
  if (name.rfind(kNodePrefix, 0) != 0 || name.size() == 2 || name.size() > 12) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : name.substr(2)) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (value > 0xFFFFFFFEu) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

// The minor number from the node's "major:minor" attribute.
std::optional<std::uint32_t> MinorNumber(const fs::path& node_dir) {
  const std::string dev = ReadAttribute(node_dir / "dev");
  const std::size_t colon = dev.find(':');
  if (colon == std::string::npos) return std::nullopt;
  return NodeIndex(kNodePrefix + dev.substr(colon + 1));
}

// Milliseconds left until `deadline`, never negative.
int Remaining(Clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// Waits until the descriptor is ready for `events` or the deadline passes. 0 when ready;
// `hung_up` tells whether the other end has gone, which may come together with readiness.
WindowsErrorCode WaitFor(int fd, short events, Clock::time_point deadline, bool* hung_up) {
  *hung_up = false;
  for (;;) {
    pollfd request{fd, events, 0};
    const int ready = ::poll(&request, 1, Remaining(deadline));
    if (ready < 0) {
      if (errno == EINTR) continue;
      return win_error::kWaitFailed;
    }
    if (ready == 0) return win_error::kTimeout;
    if (request.revents & POLLNVAL) return win_error::kInvalidHandle;
    *hung_up = (request.revents & (POLLHUP | POLLERR)) != 0;
    // Data that arrived before a hang-up is still delivered.
    if (request.revents & events) return 0;
    if (*hung_up) return win_error::kDeviceNotConnected;
    return win_error::kWaitFailed;
  }
}

WindowsErrorCode TransferError(int error_number) {
  // A node whose device went away reports it in several ways; they all mean the same here.
  if (error_number == ENODEV || error_number == ESHUTDOWN || error_number == EPIPE) {
    return win_error::kDeviceNotConnected;
  }
  return posix::WindowsErrorFromErrno(error_number);
}

// As above, for a transfer that failed on `fd`: an EIO while the device leaves is its leaving.
WindowsErrorCode TransferError(int fd, int error_number) {
  if (error_number == EIO) {
    pollfd request{fd, 0, 0};
    if (::poll(&request, 1, kLeavingGraceMs) > 0 && (request.revents & POLLHUP) != 0) {
      return win_error::kDeviceNotConnected;
    }
  }
  return TransferError(error_number);
}

}  // namespace

UsblpPrintBus::UsblpPrintBus(Roots roots, OpenFunction open_function, WriteFunction write_function)
    : roots_(std::move(roots)), open_(std::move(open_function)), write_(std::move(write_function)) {
  if (!open_) open_ = [](const char* path, int flags) { return ::open(path, flags); };
  if (!write_) {
    write_ = [](int fd, const void* data, std::size_t length) { return ::write(fd, data, length); };
  }
}

std::vector<std::wstring> UsblpPrintBus::Scan() {
  struct Found {
    std::uint32_t index;
    std::string name;
    std::uint32_t minor;
    fs::path usb_device;
  };
  std::vector<Found> found;
  std::error_code error;
  for (const fs::directory_entry& entry :
       fs::directory_iterator(roots_.sysfs / "class" / "usbmisc", error)) {
    const std::string name = entry.path().filename().string();
    const std::optional<std::uint32_t> index = NodeIndex(name);
    if (!index) continue;
    fs::path dir = fs::canonical(entry.path() / "device", error);
    if (error) {
      error.clear();
      continue;
    }
    for (int level = 0; level < kParentLevels && !fs::exists(dir / "idVendor", error); ++level) {
      dir = dir.parent_path();
    }
    if (!fs::exists(dir / "idVendor", error)) continue;
    found.push_back({*index, name, MinorNumber(entry.path()).value_or(*index), dir});
  }
  // Directory order is arbitrary; node order is stable from one run to the next.
  std::sort(found.begin(), found.end(),
            [](const Found& a, const Found& b) { return a.index < b.index; });

  nodes_.clear();
  std::vector<std::wstring> paths;
  std::set<std::string> serials;
  for (const Found& f : found) {
    const std::string vendor = Lower(ReadAttribute(f.usb_device / "idVendor"));
    const std::string product = Lower(ReadAttribute(f.usb_device / "idProduct"));
    if (vendor.empty() || product.empty()) continue;
    std::string serial = ReadAttribute(f.usb_device / "serial");
    // A path has to name one device: without a serial of its own, the node stands in.
    if (serial.empty() || !serials.insert(serial).second) serial += "&" + f.name;
    const std::wstring path = UsbPrintInterfacePath(vendor, product, serial);
    std::error_code ignored;
    nodes_[path] = Node{f.name,
                        f.minor,
                        f.usb_device.filename().string(),
                        f.usb_device,
                        fs::read_symlink(roots_.sysfs / "class" / "usbmisc" / f.name, ignored),
                        ReadAttribute(f.usb_device / "serial"),
                        product};
    paths.push_back(path);
  }
  return paths;
}

bool UsblpPrintBus::StillListed(const Node& node) const {
  std::error_code error;
  const fs::path link = fs::read_symlink(roots_.sysfs / "class" / "usbmisc" / node.name, error);
  return !error && link == node.class_link &&
         ReadAttribute(node.usb_device_dir / "serial") == node.serial &&
         Lower(ReadAttribute(node.usb_device_dir / "idProduct")) == node.product;
}

const UsblpPrintBus::Node* UsblpPrintBus::Find(const std::wstring& path) {
  auto it = nodes_.find(path);
  if (it == nodes_.end()) {
    Scan();  // plugged in since the last enumeration, perhaps
    it = nodes_.find(path);
  }
  return it == nodes_.end() ? nullptr : &it->second;
}

std::vector<std::wstring> UsblpPrintBus::DeviceInterfacePaths() { return Scan(); }

std::optional<std::uint32_t> UsblpPrintBus::PortNumber(const std::wstring& path) {
  const Node* node = Find(path);
  if (node == nullptr) return std::nullopt;
  return node->minor;
}

UsbOpenResult UsblpPrintBus::Open(const std::wstring& path, bool /*overlapped*/) {
  // Every request is bounded by poll(), so plain and overlapped opens are the same here. A loader
  // plugged in again may have another node now, and its old one may be another device's: a node
  // that is no longer the same device's sends the bus to sysfs afresh.
  auto found = nodes_.find(path);
  if (found == nodes_.end() || !StillListed(found->second)) {
    Scan();
    found = nodes_.find(path);
  }
  if (found == nodes_.end()) return {kInvalidUsbHandle, win_error::kFileNotFound};
  const Node* node = &found->second;
  const fs::path device = roots_.dev / "usb" / node->name;
  const int fd = open_(device.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    const int error_number = errno;
    UsbOpenResult failed{kInvalidUsbHandle, posix::WindowsErrorFromErrno(error_number)};
    if (error_number == EACCES || error_number == EPERM) {
      failed.access_refused = true;
      failed.reason = kAccessRefusedText + ShownText(PathFromFs(device)) + kAccessRefusedTail;
    }
    return failed;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error_number = errno;
    ::close(fd);
    return {kInvalidUsbHandle, error_number == EWOULDBLOCK
                                   ? win_error::kSharingViolation
                                   : posix::WindowsErrorFromErrno(error_number)};
  }
  return {fd, 0};
}

WindowsErrorCode UsblpPrintBus::Write(UsbHandle handle, const std::uint8_t* data,
                                      std::uint32_t length, std::uint32_t* bytes_written,
                                      std::uint32_t timeout_ms) {
  *bytes_written = 0;
  const int fd = static_cast<int>(handle);
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  // The driver may take a large buffer in parts; the request is done when all of it went out.
  do {
    bool hung_up = false;
    const WindowsErrorCode waited = WaitFor(fd, POLLOUT, deadline, &hung_up);
    if (waited != 0) return waited;
    const ssize_t moved = write_(fd, data + *bytes_written, length - *bytes_written);
    if (moved < 0) {
      if (errno != EAGAIN && errno != EINTR) return TransferError(fd, errno);
      // Ready by poll() and refused all the same: the deadline still holds, however often that
      // happens.
      const int left = Remaining(deadline);
      if (left == 0) return win_error::kTimeout;
      ::poll(nullptr, 0, std::min(left, kRefusedWriteRetryMs));
      continue;
    }
    *bytes_written += static_cast<std::uint32_t>(moved);
  } while (*bytes_written < length);
  // usblp takes a non-blocking write once it has queued the last block, not once the device has
  // it, and closing the node cancels a block still on its way. The request is done when the driver
  // says its write path is idle again, as a Windows write completes only once the data went out.
  bool hung_up = false;
  const WindowsErrorCode drained = WaitFor(fd, POLLOUT, deadline, &hung_up);
  if (drained != 0) return drained;
  // The block of a device that left ends as idle too; it did not arrive.
  return hung_up ? win_error::kDeviceNotConnected : 0;
}

WindowsErrorCode UsblpPrintBus::Read(UsbHandle handle, std::uint8_t* buffer, std::uint32_t length,
                                     std::uint32_t* bytes_read, std::uint32_t timeout_ms) {
  *bytes_read = 0;
  const int fd = static_cast<int>(handle);
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  bool hung_up = false;
  const WindowsErrorCode waited = WaitFor(fd, POLLIN, deadline, &hung_up);
  if (waited != 0) return waited;
  return TakeReadable(fd, buffer, length, hung_up, bytes_read);
}

WindowsErrorCode UsblpPrintBus::ReadWaiting(UsbHandle handle, std::uint8_t* buffer,
                                            std::uint32_t length, std::uint32_t* bytes_read) {
  *bytes_read = 0;
  const int fd = static_cast<int>(handle);
  // usblp asks the device for data as the node opens and after every read; whatever came of
  // that is readable now, and a poll that does not wait tells whether anything did.
  bool hung_up = false;
  const WindowsErrorCode waited = WaitFor(fd, POLLIN, Clock::now(), &hung_up);
  if (waited == win_error::kTimeout) return 0;
  if (waited != 0) return waited;
  return TakeReadable(fd, buffer, length, hung_up, bytes_read);
}

WindowsErrorCode UsblpPrintBus::TakeReadable(int fd, std::uint8_t* buffer, std::uint32_t length,
                                             bool hung_up, std::uint32_t* bytes_read) {
  const ssize_t got = ::read(fd, buffer, length);
  // After a hang-up, nothing left to read means the device is gone, not an empty answer.
  if (hung_up && got <= 0) return win_error::kDeviceNotConnected;
  if (got < 0) {
    // Readiness that vanished before the read: an empty read, which the caller repeats.
    if (errno == EAGAIN || errno == EINTR) return 0;
    return TransferError(errno);
  }
  *bytes_read = static_cast<std::uint32_t>(got);
  return 0;
}

bool UsblpPrintBus::Close(UsbHandle handle) {
  // Linux releases the descriptor even when close() reports an error, so only a descriptor that
  // was never open counts as a failed close.
  return ::close(static_cast<int>(handle)) == 0 || errno != EBADF;
}

std::string UsblpPrintBus::DeviceName(const std::wstring& path) {
  const Node* node = Find(path);
  return node == nullptr ? std::string() : node->usb_device;
}

std::wstring UsblpPrintBus::DeviceNode(const std::wstring& path) {
  const Node* node = Find(path);
  if (node == nullptr) return {};
  return PathFromFs(roots_.dev / "usb" / node->name);
}

}  // namespace kestova
