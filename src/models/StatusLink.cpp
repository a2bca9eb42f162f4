#include "models/StatusLink.h"

#include <algorithm>

#include "loader/KestovaLoader.h"

namespace kestova {

bool ReadStatusPacket(KestovaLoader& loader, std::span<std::uint8_t> packet) {
  std::fill(packet.begin(), packet.end(), std::uint8_t{0});
  if (!loader.ReadFromPort(packet.data(), static_cast<int>(packet.size()))) return false;
  return IsValidStatusPacket(packet);
}

bool ExchangeFrame(KestovaLoader& loader, const CommandFrame& frame,
                   std::span<std::uint8_t> reply) {
  std::fill(reply.begin(), reply.end(), std::uint8_t{0});
  return loader.WriteToPort(frame.data(), static_cast<int>(frame.size()), reply.data(),
                            static_cast<int>(reply.size()));
}

}  // namespace kestova
