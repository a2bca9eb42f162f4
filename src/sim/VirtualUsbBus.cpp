/*
 * Plays the USB side of the loader: one device path, one open handle at a time and a queue of
 * reply packets. Write passes command frames to the mechanics and queues their replies, and treats
 * other data as firmware. Read and ReadWaiting take the oldest packet, and Hand applies the packet
 * faults, copies it out and traces it. Open and Close both empty the queue, so no reply outlives
 * its handle.
 */
#include "sim/VirtualUsbBus.h"

#include <algorithm>
#include <span>

#include "models/LoaderTypes.h"
#include "platform/WindowsError.h"

namespace kestova::sim {
namespace {

constexpr std::uint8_t kFrameLead = 27;
constexpr std::uint8_t kFrameSecond = 4;
// How much of a firmware file the trace keeps.
constexpr std::size_t kFirmwareTraceBytes = 16;

std::string HandleText(const char* what, UsbHandle handle) {
  return std::string(what) + " handle " + std::to_string(handle);
}

}  // namespace

// The length is compared first, so data of another length, or a null pointer with length 0, is
// never looked into.
bool IsCommandFrame(const std::uint8_t* data, std::uint32_t length) {
  return length == kCommandFrameSize && data[0] == kFrameLead && data[1] == kFrameSecond;
}

std::vector<std::wstring> VirtualUsbBus::DeviceInterfacePaths() {
  if (faults_->unplugged) return {};
  return {path_};
}

std::optional<std::uint32_t> VirtualUsbBus::PortNumber(const std::wstring& path) {
  // None can mean either another device's path or a device without a recorded port number.
  if (path != path_) return std::nullopt;
  return port_number_;
}

std::wstring VirtualUsbBus::DeviceNode(const std::wstring& path) {
  if (path != path_) return {};
  if (!port_number_) return kVirtualPortName;
  return kVirtualPortName + (L" " + std::to_wstring(*port_number_));
}

UsbOpenResult VirtualUsbBus::Open(const std::wstring& path, bool overlapped) {
  UsbOpenResult result;
  // A missing device is reported before a held one. A second open while a handle is out gets the
  // same sharing violation as a device held by another program.
  if (faults_->unplugged || path != path_) {
    result.error = win_error::kFileNotFound;
  } else if (faults_->held_by_other || IsOpen()) {
    result.error = win_error::kSharingViolation;
  } else {
    // The counter moves on with each open, so a handle from before a Close no longer matches
    // open_handle_.
    open_handle_ = result.handle = next_handle_++;
    waiting_.clear();
    // The host driver asks for data as the device opens; a chatty loader answers at once.
    if (faults_->chatty) waiting_.push_back(mechanics_->StatusPacket());
  }
  trace_->AddText(TraceEntry::Kind::kEvent,
                  result.handle == kInvalidUsbHandle
                      ? "open failed with " + std::to_string(result.error)
                      : HandleText(overlapped ? "open overlapped," : "open,", result.handle));
  return result;
}

WindowsErrorCode VirtualUsbBus::Write(UsbHandle handle, const std::uint8_t* data,
                                      std::uint32_t length, std::uint32_t* bytes_written,
                                      std::uint32_t /*timeout_ms*/) {
  // Zeroed before the checks, so that an early return reports no bytes.
  if (bytes_written != nullptr) *bytes_written = 0;
  // The second test matters while the device is closed: open_handle_ is then kInvalidUsbHandle
  // itself, and a caller passing that value would otherwise match.
  if (handle != open_handle_ || handle == kInvalidUsbHandle) return win_error::kInvalidHandle;
  if (length > 0 && data == nullptr) return win_error::kInvalidParameter;
  const std::span<const std::uint8_t> bytes(data, length);
  if (IsCommandFrame(data, length)) {
    trace_->Add(TraceEntry::Kind::kFrame, bytes);
    // A hung loader takes the bytes off the wire and does nothing with them.
    if (!faults_->silent) waiting_.push_back(mechanics_->HandleFrame(bytes));
  } else {
    // Whatever is not a command frame lands here, even an empty write. Of 4096 bytes the trace
    // holds the first 16 and the note "4096 bytes", while the mechanics get them all.
    trace_->Add(TraceEntry::Kind::kFirmware,
                bytes.first(std::min<std::size_t>(length, kFirmwareTraceBytes)),
                std::to_string(length) + " bytes");
    if (!faults_->silent) mechanics_->ReceiveFirmware(bytes);
  }
  // A silent loader also reports the full length; the caller notices the silence only when it
  // reads.
  if (bytes_written != nullptr) *bytes_written = length;
  return win_error::kSuccess;
}

WindowsErrorCode VirtualUsbBus::Read(UsbHandle handle, std::uint8_t* buffer, std::uint32_t length,
                                     std::uint32_t* bytes_read, std::uint32_t timeout_ms) {
  if (bytes_read != nullptr) *bytes_read = 0;
  if (handle != open_handle_ || handle == kInvalidUsbHandle) return win_error::kInvalidHandle;
  // Comes before the other cases, so a silent read uses up neither a queued packet nor one of the
  // empty reads.
  if (faults_->silent) {
    pauses_->Elapse(Pauses::Duration{timeout_ms});
    trace_->AddText(TraceEntry::Kind::kEvent, "read timed out");
    return win_error::kTimeout;
  }
  // Counts down per read: a value of 2 makes two reads succeed with 0 bytes, and the third goes on
  // below.
  if (faults_->empty_reads > 0) {
    --faults_->empty_reads;
    trace_->AddText(TraceEntry::Kind::kEvent, "read completed with no byte");
    return win_error::kSuccess;
  }
  std::vector<std::uint8_t> packet;
  if (!waiting_.empty()) {
    packet = TakeWaiting();
  } else if (timeout_ms < kStatusAnswerMs) {
    pauses_->Elapse(Pauses::Duration{timeout_ms});
    trace_->AddText(TraceEntry::Kind::kEvent, "read found nothing waiting");
    return win_error::kTimeout;
  } else {
    packet = mechanics_->StatusPacket();
  }
  return Hand(std::move(packet), buffer, length, bytes_read);
}

WindowsErrorCode VirtualUsbBus::ReadWaiting(UsbHandle handle, std::uint8_t* buffer,
                                            std::uint32_t length, std::uint32_t* bytes_read) {
  if (bytes_read != nullptr) *bytes_read = 0;
  if (handle != open_handle_ || handle == kInvalidUsbHandle) return win_error::kInvalidHandle;
  // A hung loader sends nothing, and a look does not wait for it.
  if (faults_->silent || waiting_.empty()) {
    trace_->AddText(TraceEntry::Kind::kEvent, "look found nothing waiting");
    return win_error::kSuccess;
  }
  return Hand(TakeWaiting(), buffer, length, bytes_read);
}

// The queue must not be empty, since front() and pop_front() need an element; both callers check
// first.
std::vector<std::uint8_t> VirtualUsbBus::TakeWaiting() {
  std::vector<std::uint8_t> packet = std::move(waiting_.front());
  waiting_.pop_front();
  // The host driver asks again at once, and a chatty loader answers that at once too.
  if (faults_->chatty && waiting_.empty()) waiting_.push_back(mechanics_->StatusPacket());
  return packet;
}

WindowsErrorCode VirtualUsbBus::Hand(std::vector<std::uint8_t> packet, std::uint8_t* buffer,
                                     std::uint32_t length, std::uint32_t* bytes_read) {
  packet = Deliver(std::move(packet));
  // The packet has left the queue by now, so bytes beyond length are not delivered later: 10 bytes
  // of room get the first 10 of a longer packet.
  const std::uint32_t count = std::min(length, static_cast<std::uint32_t>(packet.size()));
  if (count > 0 && buffer == nullptr) return win_error::kInvalidParameter;
  std::copy_n(packet.begin(), count, buffer);
  if (bytes_read != nullptr) *bytes_read = count;
  trace_->Add(TraceEntry::Kind::kPacket, std::span<const std::uint8_t>(packet).first(count));
  return win_error::kSuccess;
}

std::vector<std::uint8_t> VirtualUsbBus::Deliver(std::vector<std::uint8_t> packet) const {
  // The faults below touch the first byte and the last two, which are separate bytes only from a
  // size of 3 up.
  if (packet.size() < 3) return packet;
  if (faults_->corrupt_start) packet.front() ^= 0xFF;
  if (faults_->corrupt_end) packet.back() ^= 0xFF;
  if (faults_->corrupt_checksum) ++packet[packet.size() - 2];
  // Cut last: a packet of 8 keeps 4 bytes, so the changes to its last two bytes fall away and only
  // a changed start remains.
  if (faults_->short_reads) packet.resize(packet.size() / 2);
  return packet;
}

bool VirtualUsbBus::Close(UsbHandle handle) {
  // A stale handle or a second close gives false and leaves the open handle, the queue and the
  // trace alone.
  if (handle != open_handle_ || handle == kInvalidUsbHandle) return false;
  open_handle_ = kInvalidUsbHandle;
  // A reply nobody read is gone with the transaction that asked for it.
  waiting_.clear();
  trace_->AddText(TraceEntry::Kind::kEvent, HandleText("close", handle));
  return true;
}

}  // namespace kestova::sim
