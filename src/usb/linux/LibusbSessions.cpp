// The usbfs sessions over libusb: the node is opened here and handed to libusb
// (libusb_wrap_sys_device), so that libusb neither scans the bus nor watches it, and the open's
// own errno says why a node is refused.
#include <fcntl.h>
#include <libusb.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <map>
#include <memory>
#include <thread>

#include "usb/linux/UsbfsSessions.h"

namespace kestova {
namespace {

using Clock = std::chrono::steady_clock;

// The USB printing class of an interface.
constexpr std::uint8_t kPrinterClass = 7;
// A cancelled request ends at once on a healthy bus; this is how long one is waited for at most.
constexpr std::chrono::milliseconds kCancelWait{1000};
// How often a device that may be leaving is looked at.
constexpr std::chrono::milliseconds kGoneLook{10};

UsbfsStatus FromLibusb(int code) {
  switch (code) {
    case LIBUSB_SUCCESS:
      return UsbfsStatus::kOk;
    case LIBUSB_ERROR_TIMEOUT:
      return UsbfsStatus::kTimeout;
    case LIBUSB_ERROR_PIPE:
      return UsbfsStatus::kStall;
    case LIBUSB_ERROR_NO_DEVICE:
      return UsbfsStatus::kNoDevice;
    case LIBUSB_ERROR_NOT_FOUND:
      return UsbfsStatus::kNotFound;
    case LIBUSB_ERROR_ACCESS:
      return UsbfsStatus::kAccess;
    case LIBUSB_ERROR_BUSY:
      return UsbfsStatus::kBusy;
    case LIBUSB_ERROR_OVERFLOW:
      return UsbfsStatus::kOverflow;
    case LIBUSB_ERROR_INTERRUPTED:
      return UsbfsStatus::kInterrupted;
    case LIBUSB_ERROR_IO:
      return UsbfsStatus::kIo;
    default:
      return UsbfsStatus::kOther;
  }
}

UsbfsStatus FromTransfer(libusb_transfer_status status) {
  switch (status) {
    case LIBUSB_TRANSFER_COMPLETED:
      return UsbfsStatus::kOk;
    case LIBUSB_TRANSFER_TIMED_OUT:
      return UsbfsStatus::kTimeout;
    case LIBUSB_TRANSFER_STALL:
      return UsbfsStatus::kStall;
    case LIBUSB_TRANSFER_NO_DEVICE:
      return UsbfsStatus::kNoDevice;
    case LIBUSB_TRANSFER_OVERFLOW:
      return UsbfsStatus::kOverflow;
    case LIBUSB_TRANSFER_CANCELLED:
      return UsbfsStatus::kInterrupted;
    case LIBUSB_TRANSFER_ERROR:
      return UsbfsStatus::kIo;
  }
  return UsbfsStatus::kOther;
}

// libusb takes a time-out of 0 for none at all; here 0 means no time.
unsigned int LibusbTimeout(std::uint32_t timeout_ms) {
  if (timeout_ms == 0) return 1;
  return timeout_ms > UINT_MAX ? UINT_MAX : timeout_ms;
}

// One opened node: its descriptor, libusb's handle on it, and its one read request.
struct Session {
  int fd = -1;
  libusb_device_handle* handle = nullptr;
  std::optional<std::uint8_t> claimed;
  libusb_transfer* transfer = nullptr;
  std::vector<std::uint8_t> buffer;
  bool in_flight = false;
  int completed = 0;  // set by the request's callback
};

void LIBUSB_CALL OnTransferEnded(libusb_transfer* transfer) {
  *static_cast<int*>(transfer->user_data) = 1;
}

class LibusbSessions final : public UsbfsSessions {
 public:
  explicit LibusbSessions(libusb_context* context) : context_(context) {}
  ~LibusbSessions() override {
    while (!sessions_.empty()) Close(sessions_.begin()->first);
    // Requests the bus never ended still refer to the context.
    if (abandoned_.empty()) libusb_exit(context_);
  }
  LibusbSessions(const LibusbSessions&) = delete;
  LibusbSessions& operator=(const LibusbSessions&) = delete;

  UsbfsStatus Open(const std::string& node, UsbfsSession* session) override {
    const int fd = ::open(node.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
      if (errno == EACCES || errno == EPERM) return UsbfsStatus::kAccess;
      if (errno == ENOENT || errno == ENODEV || errno == ENXIO) return UsbfsStatus::kNotFound;
      return UsbfsStatus::kIo;
    }
    libusb_device_handle* handle = nullptr;
    const int wrapped = libusb_wrap_sys_device(context_, static_cast<intptr_t>(fd), &handle);
    if (wrapped != LIBUSB_SUCCESS) {
      ::close(fd);
      return FromLibusb(wrapped);
    }
    auto opened = std::make_unique<Session>();
    opened->fd = fd;
    opened->handle = handle;
    *session = next_session_++;
    sessions_[*session] = std::move(opened);
    return UsbfsStatus::kOk;
  }

  std::optional<UsbfsPrinterInterface> PrinterInterface(UsbfsSession session) override {
    Session* s = Find(session);
    if (s == nullptr) return std::nullopt;
    libusb_config_descriptor* config = nullptr;
    if (libusb_get_active_config_descriptor(libusb_get_device(s->handle), &config) != 0) {
      return std::nullopt;
    }
    std::optional<UsbfsPrinterInterface> found;
    for (int i = 0; i < config->bNumInterfaces && !found; ++i) {
      const libusb_interface& interface = config->interface[i];
      for (int a = 0; a < interface.num_altsetting && !found; ++a) {
        found = BidirectionalPrinter(interface.altsetting[a]);
      }
    }
    libusb_free_config_descriptor(config);
    return found;
  }

  bool KernelDriverActive(UsbfsSession session, std::uint8_t interface_number) override {
    Session* s = Find(session);
    return s != nullptr && libusb_kernel_driver_active(s->handle, interface_number) == 1;
  }

  UsbfsStatus Claim(UsbfsSession session, const UsbfsPrinterInterface& printer) override {
    Session* s = Find(session);
    if (s == nullptr) return UsbfsStatus::kOther;
    const int claimed = libusb_claim_interface(s->handle, printer.number);
    if (claimed != LIBUSB_SUCCESS) return FromLibusb(claimed);
    s->claimed = printer.number;
    if (printer.alternate_setting != 0) {
      const int set =
          libusb_set_interface_alt_setting(s->handle, printer.number, printer.alternate_setting);
      if (set != LIBUSB_SUCCESS) return FromLibusb(set);
    }
    return UsbfsStatus::kOk;
  }

  UsbfsStatus BulkOut(UsbfsSession session, std::uint8_t endpoint, const std::uint8_t* data,
                      std::uint32_t length, std::uint32_t* moved,
                      std::uint32_t timeout_ms) override {
    *moved = 0;
    Session* s = Find(session);
    if (s == nullptr) return UsbfsStatus::kOther;
    if (length > static_cast<std::uint32_t>(INT_MAX)) return UsbfsStatus::kOther;
    int transferred = 0;
    const int result =
        libusb_bulk_transfer(s->handle, endpoint, const_cast<std::uint8_t*>(data),
                             static_cast<int>(length), &transferred, LibusbTimeout(timeout_ms));
    *moved = transferred > 0 ? static_cast<std::uint32_t>(transferred) : 0;
    return FromLibusb(result);
  }

  UsbfsStatus SubmitIn(UsbfsSession session, std::uint8_t endpoint, std::uint32_t length) override {
    Session* s = Find(session);
    if (s == nullptr || s->in_flight || length > static_cast<std::uint32_t>(INT_MAX)) {
      return UsbfsStatus::kOther;
    }
    if (s->transfer == nullptr) s->transfer = libusb_alloc_transfer(0);
    if (s->transfer == nullptr) return UsbfsStatus::kOther;
    s->buffer.assign(length, 0);
    s->completed = 0;
    // No time-out of its own: the request waits until it is awaited, looked at or cancelled.
    libusb_fill_bulk_transfer(s->transfer, s->handle, endpoint, s->buffer.data(),
                              static_cast<int>(length), &OnTransferEnded, &s->completed, 0);
    const int submitted = libusb_submit_transfer(s->transfer);
    if (submitted != LIBUSB_SUCCESS) return FromLibusb(submitted);
    s->in_flight = true;
    return UsbfsStatus::kOk;
  }

  UsbfsStatus AwaitIn(UsbfsSession session, std::uint32_t timeout_ms,
                      std::vector<std::uint8_t>* bytes) override {
    bytes->clear();
    Session* s = Find(session);
    if (s == nullptr || !s->in_flight) return UsbfsStatus::kOther;
    if (!HandleEventsUntilEnded(*s, Clock::now() + std::chrono::milliseconds(timeout_ms))) {
      return UsbfsStatus::kTimeout;
    }
    return Ended(*s, bytes);
  }

  std::vector<std::uint8_t> CancelIn(UsbfsSession session) override {
    std::vector<std::uint8_t> bytes;
    Session* s = Find(session);
    if (s == nullptr || !s->in_flight) return bytes;
    libusb_cancel_transfer(s->transfer);
    HandleEventsUntilEnded(*s, Clock::now() + kCancelWait);
    // A request that would not end stays in flight: its memory must outlive it.
    if (s->completed != 0) Ended(*s, &bytes);
    return bytes;
  }

  UsbfsStatus ClearHalt(UsbfsSession session, std::uint8_t endpoint) override {
    Session* s = Find(session);
    if (s == nullptr) return UsbfsStatus::kOther;
    return FromLibusb(libusb_clear_halt(s->handle, endpoint));
  }

  bool GoneWithin(UsbfsSession session, std::uint32_t grace_ms) override {
    Session* s = Find(session);
    if (s == nullptr) return true;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(grace_ms);
    for (;;) {
      // Asks usbfs, not the device: once the kernel has let go of a device, every such request
      // says so at once.
      const int driver = libusb_kernel_driver_active(s->handle, s->claimed.value_or(0));
      if (driver == LIBUSB_ERROR_NO_DEVICE) return true;
      if (Clock::now() >= deadline) return false;
      std::this_thread::sleep_for(kGoneLook);
    }
  }

  void Close(UsbfsSession session) override {
    Session* s = Find(session);
    if (s == nullptr) return;
    CancelIn(session);
    if (s->in_flight) {
      // The bus did not end the request: it keeps the session until the program ends, rather
      // than have the request write into memory that is gone.
      abandoned_.push_back(sessions_[session].release());
      sessions_.erase(session);
      return;
    }
    if (s->claimed) libusb_release_interface(s->handle, *s->claimed);
    libusb_close(s->handle);
    if (s->transfer != nullptr) libusb_free_transfer(s->transfer);
    ::close(s->fd);
    sessions_.erase(session);
  }

 private:
  Session* Find(UsbfsSession session) {
    const auto it = sessions_.find(session);
    return it == sessions_.end() ? nullptr : it->second.get();
  }

  // The alternate setting when it is a printer interface with a bulk endpoint each way.
  static std::optional<UsbfsPrinterInterface> BidirectionalPrinter(
      const libusb_interface_descriptor& setting) {
    if (setting.bInterfaceClass != kPrinterClass) return std::nullopt;
    UsbfsPrinterInterface printer;
    printer.number = setting.bInterfaceNumber;
    printer.alternate_setting = setting.bAlternateSetting;
    for (int e = 0; e < setting.bNumEndpoints; ++e) {
      const libusb_endpoint_descriptor& endpoint = setting.endpoint[e];
      if ((endpoint.bmAttributes & LIBUSB_TRANSFER_TYPE_MASK) != LIBUSB_TRANSFER_TYPE_BULK) {
        continue;
      }
      if ((endpoint.bEndpointAddress & LIBUSB_ENDPOINT_IN) != 0) {
        if (printer.in_endpoint == 0) {
          printer.in_endpoint = endpoint.bEndpointAddress;
          printer.in_packet_size = endpoint.wMaxPacketSize;
        }
      } else if (printer.out_endpoint == 0) {
        printer.out_endpoint = endpoint.bEndpointAddress;
      }
    }
    if (printer.in_endpoint == 0 || printer.out_endpoint == 0) return std::nullopt;
    return printer;
  }

  // Lets libusb finish what the bus did until the request ended or `deadline` passed; a deadline
  // already past still takes what has ended by now. True when the request ended.
  bool HandleEventsUntilEnded(Session& s, Clock::time_point deadline) {
    for (;;) {
      const auto left =
          std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
      timeval wait{};
      if (left.count() > 0) {
        wait.tv_sec = static_cast<time_t>(left.count() / 1000000);
        wait.tv_usec = static_cast<suseconds_t>(left.count() % 1000000);
      }
      libusb_handle_events_timeout_completed(context_, &wait, &s.completed);
      if (s.completed != 0) return true;
      if (left.count() <= 0) return false;
    }
  }

  // The outcome of a request that has ended; the session may send the next one.
  static UsbfsStatus Ended(Session& s, std::vector<std::uint8_t>* bytes) {
    s.in_flight = false;
    const int got = s.transfer->actual_length;
    if (got > 0) bytes->assign(s.buffer.begin(), s.buffer.begin() + got);
    return FromTransfer(s.transfer->status);
  }

  libusb_context* context_;
  std::map<UsbfsSession, std::unique_ptr<Session>> sessions_;
  // Left to the end of the program, never freed.
  std::vector<Session*> abandoned_;
  UsbfsSession next_session_ = 1;
};

}  // namespace

std::unique_ptr<UsbfsSessions> CreateLibusbSessions() {
  // Devices come from sysfs and nodes are opened here: libusb is not to scan or watch the bus,
  // which would need what a sandboxed job lacks and would tell nothing sysfs does not.
  libusb_set_option(nullptr, LIBUSB_OPTION_NO_DEVICE_DISCOVERY);
  libusb_context* context = nullptr;
  if (libusb_init(&context) != LIBUSB_SUCCESS) return nullptr;
  libusb_set_option(context, LIBUSB_OPTION_LOG_LEVEL, LIBUSB_LOG_LEVEL_NONE);
  return std::make_unique<LibusbSessions>(context);
}

}  // namespace kestova
