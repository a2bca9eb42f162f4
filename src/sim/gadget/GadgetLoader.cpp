#include "sim/gadget/GadgetLoader.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <thread>

#include "platform/Pauses.h"
#include "sim/VirtualLoader.h"
#include "sim/VirtualUsbBus.h"

namespace kestova::sim::gadget {
namespace {

// The largest read from the gadget: a firmware transfer arrives in blocks of the host driver's
// size (8 KiB), several of which may wait together.
constexpr std::size_t kReadSize = std::size_t{64} * 1024;
// Every packet the virtual loader answers with fits; the tool asks for 144 bytes at most.
constexpr std::uint32_t kPacketBuffer = 512;

std::string Hex(const std::uint8_t* data, std::size_t length) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (std::size_t i = 0; i < length; ++i) {
    if (i > 0) text += ' ';
    text += kDigits[data[i] >> 4];
    text += kDigits[data[i] & 0x0F];
  }
  return text;
}

}  // namespace

// The virtual loader with its USB device open for the whole run, as one long transaction.
struct GadgetLoader::Loader {
  explicit Loader(const LoaderModel& model) : loader(model, pauses) {
    handle = loader.Bus().Open(loader.DevicePath(), /*overlapped=*/true).handle;
  }

  // What the loader answers to a read now: the reply to the last frame, or a fresh status.
  std::vector<std::uint8_t> Answer() {
    std::vector<std::uint8_t> packet(kPacketBuffer);
    std::uint32_t count = 0;
    // As long as the loader takes to fill its IN endpoint: a shorter read finds only a reply.
    loader.Bus().Read(handle, packet.data(), kPacketBuffer, &count, kStatusAnswerMs);
    packet.resize(count);
    return packet;
  }
  void Take(const std::vector<std::uint8_t>& bytes) {
    std::uint32_t written = 0;
    loader.Bus().Write(handle, bytes.data(), static_cast<std::uint32_t>(bytes.size()), &written, 0);
  }

  SystemPauses pauses;
  VirtualLoader loader;
  UsbHandle handle = kInvalidUsbHandle;
};

GadgetLoader::GadgetLoader(GadgetOptions options, std::ostream& log)
    : options_(std::move(options)), log_(log), loader_(std::make_unique<Loader>(*options_.model)) {
  if (options_.expect_firmware) firmware_check_.emplace(*options_.expect_firmware);
}

GadgetLoader::~GadgetLoader() {
  if (printer_fd_ >= 0) ::close(printer_fd_);
}

bool GadgetLoader::Send(const std::vector<std::uint8_t>& packet) {
  std::size_t done = 0;
  while (done < packet.size()) {
    const ssize_t moved = ::write(printer_fd_, packet.data() + done, packet.size() - done);
    if (moved < 0) {
      if (errno == EINTR) continue;
      log_ << "gadget: writing to " << options_.printer << " failed: " << std::strerror(errno)
           << std::endl;
      return false;
    }
    done += static_cast<std::size_t>(moved);
  }
  ++answers_queued_;
  return true;
}

void GadgetLoader::OnBulkIn(const BulkInEvent& event) {
  if (options_.verbose) {
    log_ << "gadget: host read request "
         << (event.kind == BulkInEvent::Kind::kSubmitted
                 ? std::string("submitted")
                 : "ended, status " + std::to_string(event.status) + ", " +
                       std::to_string(event.length) + " bytes")
         << std::endl;
  }
  if (event.kind == BulkInEvent::Kind::kSubmitted) {
    ++requests_waiting_;
    if (answers_queued_ == 0 && !status_due_ && firmware_.empty()) {
      status_due_ = Clock::now() + (options_.chatty ? Clock::duration::zero() : kStatusAnswerDelay);
    }
    return;
  }
  requests_waiting_ = std::max(0, requests_waiting_ - 1);
  // A request that ended with bytes took a packet, also when it ended cancelled (the host gave it
  // up as the packet came): counted as still queued, it would keep every later status back.
  if (event.length > 0) answers_queued_ = std::max(0, answers_queued_ - 1);
}

void GadgetLoader::AnswerWithStatus() {
  status_due_.reset();
  // The host closed its device before the moment came: nobody would read the packet now, and
  // the next transaction would take it as an answer that is not fresh.
  if (requests_waiting_ == 0 || answers_queued_ > 0) return;
  const std::vector<std::uint8_t> packet = loader_->Answer();
  if (options_.verbose) log_ << "gadget: status " << Hex(packet.data(), packet.size()) << std::endl;
  Send(packet);
}

bool GadgetLoader::OnDeviceData(const std::uint8_t* data, std::size_t length) {
  // A frame comes in one read, so the virtual bus's own rule tells it from firmware; everything
  // after a firmware transfer began belongs to it.
  const bool frame = firmware_.empty() && IsCommandFrame(data, static_cast<std::uint32_t>(length));
  status_due_.reset();
  if (frame) {
    const std::vector<std::uint8_t> bytes(data, data + length);
    loader_->Take(bytes);
    const std::vector<std::uint8_t> reply = loader_->Answer();
    if (options_.verbose) {
      log_ << "gadget: frame " << Hex(data, length) << " -> reply of " << reply.size() << " bytes"
           << std::endl;
    }
    return Send(reply);
  }
  if (firmware_.empty()) log_ << "gadget: firmware transfer started" << std::endl;
  firmware_.insert(firmware_.end(), data, data + length);
  if (firmware_check_) firmware_check_->Take({data, length});
  last_firmware_byte_ = Clock::now();
  if (options_.hold_firmware_after && firmware_.size() >= *options_.hold_firmware_after) {
    taking_again_at_ = Clock::time_point::max();
    log_ << "gadget: firmware held after " << firmware_.size() << " bytes" << std::endl;
  } else if (options_.pause_firmware_at && !paused_once_ &&
             firmware_.size() >= *options_.pause_firmware_at) {
    paused_once_ = true;
    taking_again_at_ = last_firmware_byte_ + options_.pause_firmware_for;
    log_ << "gadget: firmware paused after " << firmware_.size() << " bytes for "
         << options_.pause_firmware_for.count() << " ms" << std::endl;
  }
  return true;
}

std::size_t GadgetLoader::ReadLimit() const {
  if (!options_.pause_firmware_at || paused_once_ ||
      firmware_.size() >= *options_.pause_firmware_at) {
    return kReadSize;
  }
  return std::min<std::uint64_t>(kReadSize, *options_.pause_firmware_at - firmware_.size());
}

void GadgetLoader::FinishFirmware() {
  loader_->Take(firmware_);
  if (firmware_check_) {
    log_ << "gadget: firmware " << (firmware_check_->Complete() ? "OK" : "BAD") << ": "
         << firmware_check_->Summary() << std::endl;
    firmware_check_.emplace(*options_.expect_firmware);
  } else {
    log_ << "gadget: firmware received " << firmware_.size() << " bytes" << std::endl;
  }
  firmware_.clear();
  paused_once_ = false;
}

// usbmon's text files block in read and offer no poll: a reader of its own hands each bulk-IN
// event over a pipe. The pipe's read end, or -1.
int GadgetLoader::StartRequestReader() {
  std::array<int, 2> events{-1, -1};
  if (::pipe2(events.data(), O_CLOEXEC) != 0) return -1;
  std::ifstream usbmon(options_.usbmon);
  if (!usbmon) {
    log_ << "gadget: cannot read " << options_.usbmon << std::endl;
    return -1;
  }
  std::thread reader([in = std::move(usbmon), write_end = events[1]]() mutable {
    std::string line;
    while (std::getline(in, line)) {
      if (const std::optional<BulkInEvent> event = ParseBulkInEvent(line)) {
        if (::write(write_end, &*event, sizeof(*event)) != sizeof(*event)) break;
      }
    }
  });
  reader.detach();  // ends with the process; it owns nothing but the file it reads
  return events[0];
}

// How long poll may wait: until a status is due, the device takes bytes again, or a firmware
// transfer has been quiet long enough to be complete; -1 when nothing is due.
int GadgetLoader::PollTimeout() {
  const Clock::time_point now = Clock::now();
  std::optional<Clock::time_point> wake = status_due_;
  if (taking_again_at_ && now >= *taking_again_at_) {
    taking_again_at_.reset();
    last_firmware_byte_ = now;  // the quiet that ends a transfer starts again from here
  }
  if (taking_again_at_) {
    if (*taking_again_at_ != Clock::time_point::max()) {
      wake = wake ? std::min(*wake, *taking_again_at_) : *taking_again_at_;
    }
  } else if (!firmware_.empty()) {
    const Clock::time_point quiet_end = last_firmware_byte_ + kFirmwareQuiet;
    wake = wake ? std::min(*wake, quiet_end) : quiet_end;
  }
  if (!wake) return -1;
  return static_cast<int>(std::max<long long>(
      0, std::chrono::duration_cast<std::chrono::milliseconds>(*wake - now).count()));
}

int GadgetLoader::Run() {
  if (!options_.trace.empty() && !loader_->loader.StartTraceFile(options_.trace)) {
    log_ << "gadget: cannot write the trace " << options_.trace << std::endl;
    return 1;
  }
  printer_fd_ = ::open(options_.printer.c_str(), O_RDWR | O_CLOEXEC);
  if (printer_fd_ < 0) {
    log_ << "gadget: cannot open " << options_.printer << ": " << std::strerror(errno) << std::endl;
    return 1;
  }
  const int requests = StartRequestReader();
  if (requests < 0) return 1;

  log_ << "gadget: " << options_.model->short_name << " loader on " << options_.printer
       << std::endl;
  std::vector<std::uint8_t> buffer(kReadSize);
  for (;;) {
    const int timeout = PollTimeout();
    std::array<pollfd, 2> fds{
        pollfd{requests, POLLIN, 0},
        pollfd{printer_fd_, static_cast<short>(taking_again_at_ ? 0 : POLLIN), 0}};
    const int ready = ::poll(fds.data(), fds.size(), timeout);
    if (ready < 0 && errno != EINTR) return 1;
    // Request events first: a request the host cancelled must not be answered.
    if (fds[0].revents & POLLIN) {
      BulkInEvent event{};
      if (::read(requests, &event, sizeof(event)) == sizeof(event)) OnBulkIn(event);
      continue;
    }
    if (fds[1].revents & (POLLERR | POLLHUP)) {
      log_ << "gadget: unplugged (the gadget was unbound)" << std::endl;
      return 0;
    }
    if (fds[1].revents & POLLIN) {
      const ssize_t got = ::read(printer_fd_, buffer.data(), ReadLimit());
      if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (got <= 0) {
        log_ << "gadget: unplugged (" << (got < 0 ? std::strerror(errno) : "end of data") << ")"
             << std::endl;
        return 0;
      }
      if (!OnDeviceData(buffer.data(), static_cast<std::size_t>(got))) return 1;
      continue;
    }
    const Clock::time_point after = Clock::now();
    if (status_due_ && after >= *status_due_) AnswerWithStatus();
    if (!firmware_.empty() && !taking_again_at_ && after >= last_firmware_byte_ + kFirmwareQuiet) {
      FinishFirmware();
    }
  }
}

bool WritePatternFile(const std::string& path, std::uint64_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  std::vector<char> block;
  for (std::uint64_t at = 0; out && at < size;) {
    block.clear();
    for (; at < size && block.size() < kReadSize; ++at) {
      block.push_back(static_cast<char>(FirmwarePatternByte(at)));
    }
    out.write(block.data(), static_cast<std::streamsize>(block.size()));
  }
  out.close();
  return static_cast<bool>(out);
}

}  // namespace kestova::sim::gadget
