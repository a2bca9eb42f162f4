#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/Pauses.h"
#include "sim/Faults.h"
#include "sim/LoaderMechanics.h"
#include "sim/LoaderTrace.h"
#include "usb/UsbPrintBus.h"

namespace kestova::sim {

// The loader's USB printing-class device: one interface path, exclusive opens, command frames in
// and status packets out, and firmware files. A read takes what waits (a frame's reply), else a
// fresh status packet at once; a read shorter than the loader needs to answer (kStatusAnswerMs)
// finds nothing where nothing waits, and so does every read of the silent fault: those wait on the
// Pauses clock.
class VirtualUsbBus final : public UsbPrintBus {
 public:
  VirtualUsbBus(std::wstring path, std::optional<std::uint32_t> port_number, Pauses& pauses,
                Faults& faults, LoaderMechanics& mechanics, LoaderTrace& trace)
      : path_(std::move(path)),
        port_number_(port_number),
        pauses_(&pauses),
        faults_(&faults),
        mechanics_(&mechanics),
        trace_(&trace) {}

  std::vector<std::wstring> DeviceInterfacePaths() override;
  std::optional<std::uint32_t> PortNumber(const std::wstring& path) override;
  UsbOpenResult Open(const std::wstring& path, bool overlapped) override;
  WindowsErrorCode Write(UsbHandle handle, const std::uint8_t* data, std::uint32_t length,
                         std::uint32_t* bytes_written, std::uint32_t timeout_ms) override;
  WindowsErrorCode Read(UsbHandle handle, std::uint8_t* buffer, std::uint32_t length,
                        std::uint32_t* bytes_read, std::uint32_t timeout_ms) override;
  // What waits (a reply nobody read, a chatty loader's status) without waiting for more: nothing
  // at all where nothing waits, at no cost of time.
  WindowsErrorCode ReadWaiting(UsbHandle handle, std::uint8_t* buffer, std::uint32_t length,
                               std::uint32_t* bytes_read) override;
  bool Close(UsbHandle handle) override;
  // "virtual USB port 1" (with the recorded port number, where there is one) on every host: what
  // names the port (its transfers' failures, --port) never passes for a real loader's node.
  std::wstring DeviceNode(const std::wstring& path) override;

  const std::wstring& Path() const { return path_; }
  bool IsOpen() const { return open_handle_ != kInvalidUsbHandle; }

 private:
  // The bytes a read delivers of a packet, with the transport faults applied.
  std::vector<std::uint8_t> Deliver(std::vector<std::uint8_t> packet) const;
  // The next packet that waits, taken off the queue; a chatty loader fills the queue again.
  std::vector<std::uint8_t> TakeWaiting();
  // Hands `packet` to the reader as far as its buffer goes, traced.
  WindowsErrorCode Hand(std::vector<std::uint8_t> packet, std::uint8_t* buffer,
                        std::uint32_t length, std::uint32_t* bytes_read);

  std::wstring path_;
  std::optional<std::uint32_t> port_number_;
  Pauses* pauses_;
  Faults* faults_;
  LoaderMechanics* mechanics_;
  LoaderTrace* trace_;
  UsbHandle open_handle_ = kInvalidUsbHandle;
  UsbHandle next_handle_ = 0x4B00;
  // What the host's next reads take, in order (a frame's reply; with the chatty fault also the
  // status packets that answered the host's requests before it), until the handle closes.
  std::deque<std::vector<std::uint8_t>> waiting_;
};

// The name of the virtual loader's port, before its number.
inline constexpr wchar_t kVirtualPortName[] = L"virtual USB port";

// A read request shorter than this finds no status packet unless one waits: the loader takes a
// moment to fill its IN endpoint.
inline constexpr std::uint32_t kStatusAnswerMs = 100;

// True when a write is a command frame: exactly 8 bytes beginning 27, 4. Anything else written to
// the loader is a firmware file.
bool IsCommandFrame(const std::uint8_t* data, std::uint32_t length);

}  // namespace kestova::sim
