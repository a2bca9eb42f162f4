#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <vector>

#include "fixtures/StatusPacketBuilder.h"
#include "models/LoaderTypes.h"
#include "sim/VirtualLoader.h"
#include "usb/UsbPrintBus.h"

namespace kestova::sim::testing {

// A command frame built here, not by the tool's own builder, so that the loader's view of the
// protocol is checked against an independent writing of it.
inline std::vector<std::uint8_t> Frame(std::uint8_t opcode, std::uint8_t p1 = 0,
                                       std::uint8_t p2 = 0, std::uint8_t p3 = 0) {
  std::vector<std::uint8_t> frame{27, 4, opcode, p1, p2, p3, 0, 0};
  frame[7] = static_cast<std::uint8_t>(std::accumulate(frame.begin(), frame.begin() + 7, 0u));
  return frame;
}

inline bool PacketIsValid(const std::vector<std::uint8_t>& packet) {
  if (packet.size() < 3 || packet.front() != 1 || packet.back() != 4) return false;
  const auto sum = std::accumulate(packet.begin() + 1, packet.end() - 2, 0u);
  return static_cast<std::uint8_t>(sum) == packet[packet.size() - 2];
}

// Talks to the virtual loader's bus the way a port transfer does: open, one exchange, close.
class BusClient {
 public:
  explicit BusClient(VirtualLoader& loader)
      : loader_(loader), size_(&loader.model() == &k4200Model ? 144 : 100) {}

  std::size_t packet_size() const { return size_; }
  // The protocol's layouts, stated here: the virtual loader writes its packets with the tool's own
  // layout, so reading them this way checks that layout too.
  const PacketLayout& layout() const {
    return &loader_.model() == &k4200Model ? kestova::testing::k4200Packet
                                           : kestova::testing::kSe3Packet;
  }

  // Writes `bytes` and reads the reply; empty on any failure (recorded in last_error).
  std::vector<std::uint8_t> Exchange(const std::vector<std::uint8_t>& bytes) {
    UsbPrintBus& bus = loader_.Bus();
    const UsbOpenResult opened = bus.Open(loader_.DevicePath(), true);
    last_error = opened.error;
    if (opened.handle == kInvalidUsbHandle) return {};
    std::uint32_t moved = 0;
    last_error = bus.Write(opened.handle, bytes.data(), static_cast<std::uint32_t>(bytes.size()),
                           &moved, 10000);
    std::vector<std::uint8_t> reply;
    if (last_error == 0) reply = ReadOn(opened.handle);
    bus.Close(opened.handle);
    return reply;
  }

  std::vector<std::uint8_t> Command(std::uint8_t opcode, std::uint8_t p1 = 0, std::uint8_t p2 = 0,
                                    std::uint8_t p3 = 0) {
    return Exchange(Frame(opcode, p1, p2, p3));
  }

  std::vector<std::uint8_t> Status() {
    UsbPrintBus& bus = loader_.Bus();
    const UsbOpenResult opened = bus.Open(loader_.DevicePath(), true);
    last_error = opened.error;
    if (opened.handle == kInvalidUsbHandle) return {};
    std::vector<std::uint8_t> packet = ReadOn(opened.handle);
    bus.Close(opened.handle);
    return packet;
  }

  std::uint8_t State() { return Status().at(layout().state); }
  std::uint8_t Error() { return Status().at(layout().error); }

  WindowsErrorCode last_error = 0;

 private:
  std::vector<std::uint8_t> ReadOn(UsbHandle handle) {
    std::vector<std::uint8_t> packet(size_, 0);
    std::uint32_t count = 0;
    last_error =
        loader_.Bus().Read(handle, packet.data(), static_cast<std::uint32_t>(size_), &count, 10000);
    if (last_error != 0) return {};
    packet.resize(count);
    return packet;
  }

  VirtualLoader& loader_;
  std::size_t size_;
};

}  // namespace kestova::sim::testing
