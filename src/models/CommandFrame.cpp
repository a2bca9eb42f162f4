// Command frames and status packets of the loader's direct command interface, shared by both
// models.
#include <numeric>

#include "models/LoaderTypes.h"

namespace kestova {
namespace {

constexpr std::uint8_t kFrameEscape = 27;
constexpr std::uint8_t kFrameMarker = 4;
// Start byte, checksum byte and end byte: the least a packet can be.
constexpr std::size_t kPacketFramingBytes = 3;

}  // namespace

CommandFrame BuildCommandFrame(std::uint8_t opcode, std::uint8_t p1, std::uint8_t p2,
                               std::uint8_t p3, std::uint8_t p4) {
  CommandFrame frame{kFrameEscape, kFrameMarker, opcode, p1, p2, p3, p4, 0};
  // The escape and the marker count towards the checksum too.
  frame[kCommandFrameSize - 1] =
      static_cast<std::uint8_t>(std::accumulate(frame.begin(), frame.end() - 1, 0u) & 0xFFu);
  return frame;
}

std::uint8_t StatusPacketChecksum(std::span<const std::uint8_t> packet) {
  if (packet.size() < kPacketFramingBytes) return 0;
  // The start byte, the checksum itself and the end byte are left out.
  const auto body = packet.subspan(1, packet.size() - kPacketFramingBytes);
  return static_cast<std::uint8_t>(std::accumulate(body.begin(), body.end(), 0u) & 0xFFu);
}

bool IsValidStatusPacket(std::span<const std::uint8_t> packet) {
  if (packet.size() < kPacketFramingBytes) return false;
  return packet.front() == kPacketStart && packet.back() == kPacketEnd &&
         packet[packet.size() - 2] == StatusPacketChecksum(packet);
}

}  // namespace kestova
