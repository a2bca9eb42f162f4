#include "usb/LoaderTransport.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <vector>

#include "platform/Pauses.h"
#include "platform/WindowsError.h"
#include "usb/LoaderPort.h"
#include "usb/SystemUsbPrintBus.h"
#include "usb/UsbPrintBus.h"

namespace kestova {
namespace {

// One lookup tests at most this many free entries.
constexpr std::size_t kCandidatePlaces = 8;

constexpr std::uint32_t kTransferTimeoutMs = 10000;
constexpr Pauses::Duration kPauseBeforeRead{500};
// A node another program holds for a moment (a monitoring look between two of our transfers, a
// release the kernel has not finished) is opened again for up to this long before the loader is
// told held.
constexpr Pauses::Duration kHeldRetryPause{100};
constexpr int kHeldOpenTries = 20;
// Before a frame, what already waits is looked for without waiting, and at most this often: a
// loader that answers every read request at once always has one more packet.
constexpr int kDiscardLooks = 3;
constexpr std::size_t kDiscardRoom = 512;
// Reads of a frame's reply, the first included, before the first is taken as it came.
constexpr int kReplyReads = 3;
// A reply that follows a packet from before the frame comes at once; a loader that sends only the
// one packet is not waited for as long as for a first answer.
constexpr std::uint32_t kLaterReplyTimeoutMs = 2000;

constexpr wchar_t kNoPortText[] = L"The USB port is not established";
constexpr wchar_t kAdviceSeparator[] = L" - ";
constexpr wchar_t kOpenFailedText[] = L"Failed to open USB port '";
constexpr wchar_t kReadFailedText[] = L"Failed to read USB port '";
constexpr wchar_t kWriteFailedText[] = L"Failed to write USB port '";
constexpr wchar_t kSeparator[] = L"' - ";
// A device that is there but that another program has open: the kernel (or Windows) lets one
// program at a time have it.
constexpr wchar_t kHeldByOtherText[] =
    L"the loader is in use by another program (a print queue, another copy of Kestova Utilities, "
    L"a monitoring job): end that program or wait until it is done, then try again";
// How far a write that failed had got: " (N of M bytes went out)".
constexpr wchar_t kWrittenBefore[] = L" (";
constexpr wchar_t kWrittenOf[] = L" of ";
constexpr wchar_t kWrittenAfter[] = L" bytes went out)";
// A transfer the loader did not answer in time.
constexpr wchar_t kNoAnswerAdvice[] =
    L" - the loader did not answer: see that it is switched on, that its USB cable is in at both "
    L"ends, and whether its panel shows an error";

// Closes the device on every way out of a transaction.
class ScopedUsbHandle {
 public:
  ScopedUsbHandle(UsbPrintBus& bus, UsbHandle handle) : bus_(bus), handle_(handle) {}
  ~ScopedUsbHandle() {
    if (handle_ != kInvalidUsbHandle) bus_.Close(handle_);
  }
  ScopedUsbHandle(const ScopedUsbHandle&) = delete;
  ScopedUsbHandle& operator=(const ScopedUsbHandle&) = delete;

 private:
  UsbPrintBus& bus_;
  UsbHandle handle_;
};

// No port was found for the loader: on a first run, most often the device is not there at all;
// where the host shows one that no path reaches, it says why.
std::wstring NoPortText(UsbPrintBus* bus) {
  std::wstring advice = bus != nullptr ? bus->UnlistedLoaderStory() : std::wstring();
  if (advice.empty()) advice = NoLoaderDeviceAdvice();
  return kNoPortText + (kAdviceSeparator + advice);
}

}  // namespace

LoaderTransport::LoaderTransport(UsbPrintBus* bus, Pauses* pauses, LoaderPortList* ports,
                                 std::wstring& failure_text)
    : bus_(bus), pauses_(pauses), ports_(ports), failure_text_(failure_text) {}

namespace {

// A transfer's own failure, and what to do where a person can do something about it.
std::wstring TransferFailureText(WindowsErrorCode code) {
  std::wstring text = WindowsErrorText(code);
  if (code == win_error::kTimeout) text += kNoAnswerAdvice;
  return text;
}

}  // namespace

std::wstring LoaderTransport::PortWriteFailureText(std::uint32_t code, std::uint32_t written,
                                                   std::uint32_t requested) const {
  std::wstring text = kWriteFailedText + port_->Name() + kSeparator + TransferFailureText(code);
  // A write cut off part way (a loader unplugged during a firmware transfer) says how far it got.
  if (written > 0 && written < requested) {
    text += kWrittenBefore + std::to_wstring(written) + kWrittenOf + std::to_wstring(requested) +
            kWrittenAfter;
  }
  return text;
}

bool LoaderTransport::OpenPortDevice(UsbHandle* handle) {
  UsbOpenResult opened = bus_->Open(port_->Path(), /*overlapped=*/true);
  for (int tries = 1; opened.HeldByOther() && tries < kHeldOpenTries; ++tries) {
    pauses_->Pause(kHeldRetryPause);
    opened = bus_->Open(port_->Path(), /*overlapped=*/true);
  }
  if (opened.handle == kInvalidUsbHandle) {
    std::wstring reason = opened.reason;
    if (reason.empty()) {
      reason = opened.HeldByOther() ? kHeldByOtherText : WindowsErrorText(opened.error);
    }
    failure_text_ = kOpenFailedText + port_->Name() + kSeparator + reason;
    return false;
  }
  *handle = opened.handle;
  return true;
}

bool LoaderTransport::ReadReply(UsbHandle handle, std::uint8_t* buffer, int length,
                                std::uint32_t timeout_ms) {
  const auto request = static_cast<std::uint32_t>(length < 0 ? 0 : length);
  std::uint32_t count = 0;
  WindowsErrorCode status = 0;
  const Pauses::Duration start = pauses_->Now();
  while (count == 0 && status == 0) {
    pauses_->Pause(kPauseBeforeRead);
    status = bus_->Read(handle, buffer, request, &count, timeout_ms);
    // A device that keeps completing reads with no byte gets no more time than one read would.
    if (status == 0 && count == 0 && pauses_->Now() - start >= Pauses::Duration{timeout_ms}) {
      status = win_error::kTimeout;
    }
  }
  if (status != 0) {
    failure_text_ = kReadFailedText + port_->Name() + kSeparator + TransferFailureText(status);
    return false;
  }
  return true;
}

std::vector<std::uint8_t> LoaderTransport::DiscardWaiting(UsbHandle handle) {
  std::vector<std::uint8_t> dropped;
  std::array<std::uint8_t, kDiscardRoom> scrap{};
  for (int i = 0; i < kDiscardLooks; ++i) {
    std::uint32_t count = 0;
    const WindowsErrorCode status =
        bus_->ReadWaiting(handle, scrap.data(), static_cast<std::uint32_t>(scrap.size()), &count);
    // Nothing waits (the usual case), or the device fails: the frame's own transfer tells that.
    if (status != 0 || count == 0) break;
    dropped.assign(scrap.begin(), scrap.begin() + count);
  }
  return dropped;
}

void LoaderTransport::NoteRead(const std::uint8_t* packet, int length) {
  last_read_.assign(packet, packet + (length < 0 ? 0 : length));
}

bool LoaderTransport::ReadOwnReply(UsbHandle handle, std::uint8_t* reply, int length,
                                   const std::vector<std::uint8_t>& dropped,
                                   const std::optional<ReplyEcho>& echo) {
  // What the loader sent last before the frame.
  const std::vector<std::uint8_t> sent_before = last_read_;
  if (!ReadReply(handle, reply, length, kTransferTimeoutMs)) return false;
  const auto size = static_cast<std::size_t>(length < 0 ? 0 : length);
  const auto came_before = [&dropped, &sent_before, &echo, reply, size] {
    if (!dropped.empty() &&
        std::equal(reply, reply + std::min(size, dropped.size()), dropped.begin())) {
      return true;
    }
    // A packet that answers the frame is its reply, whatever it looks like.
    if (!echo || (echo->offset < size && reply[echo->offset] == echo->command)) return false;
    return sent_before.size() == size && std::equal(reply, reply + size, sent_before.begin());
  };
  if (!came_before()) {
    NoteRead(reply, length);
    return true;
  }
  const std::vector<std::uint8_t> first(reply, reply + size);
  const std::wstring text_before = failure_text_;
  for (int reads = 1; reads < kReplyReads; ++reads) {
    std::fill(reply, reply + size, std::uint8_t{0});
    // A later packet that does not come leaves the first one as the answer.
    if (!ReadReply(handle, reply, length, kLaterReplyTimeoutMs)) break;
    if (!came_before()) {
      NoteRead(reply, length);
      return true;
    }
  }
  failure_text_ = text_before;
  std::copy(first.begin(), first.end(), reply);
  NoteRead(reply, length);
  return true;
}

bool LoaderTransport::Read(std::uint8_t* buffer, int length) {
  last_transfer_failed_ = true;
  if (port_ == nullptr) {
    // Said here too: a status read is often the first transfer to fail, and a stale text would
    // name some earlier failure.
    failure_text_ = NoPortText(bus_);
    return false;
  }
  UsbHandle handle = kInvalidUsbHandle;
  if (!OpenPortDevice(&handle)) return false;
  ScopedUsbHandle scoped(*bus_, handle);
  if (!ReadReply(handle, buffer, length, kTransferTimeoutMs)) return false;
  NoteRead(buffer, length);
  last_transfer_failed_ = false;
  return true;
}

bool LoaderTransport::Write(const std::uint8_t* data, int length, std::uint8_t* reply,
                            int reply_length, std::optional<ReplyEcho> echo) {
  last_transfer_failed_ = true;
  last_write_went_out_ = false;
  if (port_ == nullptr) {
    failure_text_ = NoPortText(bus_);
    return false;
  }
  UsbHandle handle = kInvalidUsbHandle;
  if (!OpenPortDevice(&handle)) return false;
  ScopedUsbHandle scoped(*bus_, handle);
  std::vector<std::uint8_t> dropped;
  if (reply != nullptr) dropped = DiscardWaiting(handle);

  const auto request = static_cast<std::uint32_t>(length < 0 ? 0 : length);
  std::uint32_t written = 0;
  const WindowsErrorCode status = bus_->Write(handle, data, request, &written, kTransferTimeoutMs);
  if (status != 0) {
    failure_text_ = PortWriteFailureText(status, written, request);
    return false;
  }
  // The loader acts on whole frames only: reading a reply to a cut frame would pass off whatever
  // the loader says next as its answer.
  if (written < request) {
    failure_text_ = PortWriteFailureText(win_error::kWriteFault, written, request);
    return false;
  }
  last_write_went_out_ = true;
  if (reply != nullptr && !ReadOwnReply(handle, reply, reply_length, dropped, echo)) return false;
  last_transfer_failed_ = false;
  return true;
}

// --- Finding the loader's USB device, at the end of every identity refresh ---

bool LoaderTransport::MatchLoaderPort(LoaderPort* port, const LoaderModel& model) {
  if (port == nullptr) return false;
  if (port->Path().find(model.device_text()) == std::wstring::npos) return false;
  if (!required_path_.empty() && port->Path() != required_path_) return false;
  port_ = port;
  return true;
}

namespace {

// Takes the first eight free entries at or after `first`, keeps those that open or are present
// but closed to this program (refused, or held by another one), and makes the first of them that
// names the loader's model the loader's port, one that opens before one that does not: with two
// loaders of a model, a second copy of the tool takes the free one. Every other entry it took is
// free again afterwards. True when the port was set.
bool MatchAmongFreeEntries(LoaderTransport& link, const LoaderModel& model, LoaderPortList& list,
                           unsigned first) {
  // Take all places before testing any: an entry that fails to open is released at once, and
  // acquiring after that release would hand the same entry out again and again, starving the
  // entries behind it.
  std::array<LoaderPort*, kCandidatePlaces> places{};
  std::array<bool, kCandidatePlaces> opens{};
  std::size_t taken = 0;
  for (unsigned i = first; i < list.Count() && taken < places.size(); ++i) {
    if (LoaderPort* entry = list.Acquire(static_cast<int>(i))) places[taken++] = entry;
  }

  for (std::size_t i = 0; i < taken; ++i) {
    LoaderPort*& place = places[i];
    if (place->Open()) {
      place->Close();
      opens[i] = true;
    } else if (!place->PresentButClosed()) {
      list.Release(place);
      place = nullptr;
    }
  }

  bool matched = false;
  for (const bool must_open : {true, false}) {
    for (std::size_t i = 0; i < taken && !matched; ++i) {
      if (places[i] == nullptr || opens[i] != must_open) continue;
      if (link.MatchLoaderPort(places[i], model)) {
        places[i] = nullptr;  // now held by the transport; stays marked in use
        matched = true;
      }
    }
  }

  for (LoaderPort* place : places) {
    if (place != nullptr) list.Release(place);
  }
  return matched;
}

}  // namespace

void LoaderTransport::FindLoaderPort(const LoaderModel& model) {
  LoaderPortList& list = ports_ != nullptr ? *ports_ : LoaderPortList::Instance();
  bool enumerated = false;
  if (list.Count() == 0 && bus_ != nullptr) {
    list.Populate(*bus_, required_path_);
    enumerated = true;
  }
  if (list.Count() == 0) return;
  if (MatchAmongFreeEntries(*this, model, list, 0)) return;

  // No listed entry matches: the loader may have been plugged in after another device was listed,
  // or have come back under a new device node. Look once more, at the devices not listed yet; the
  // listed entries keep their places and their in-use flags.
  if (enumerated || bus_ == nullptr) return;
  const unsigned listed_before = list.Count();
  if (list.Populate(*bus_, required_path_) == listed_before) return;
  MatchAmongFreeEntries(*this, model, list, listed_before);
}

}  // namespace kestova
