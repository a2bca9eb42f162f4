#pragma once

#include <chrono>
#include <cstdint>
#include <span>

#include "models/LoaderTypes.h"

namespace kestova {

class KestovaLoader;

// What both models share of the direct link's conversation.

// Between two status polls while waiting for the loader to become ready.
inline constexpr std::chrono::milliseconds kReadyPollPause{1000};
// Polls before a command: a loader that is busy for longer is treated as stuck.
inline constexpr int kReadyTriesBeforeCommand = 5;
// Polls after a picker move.
inline constexpr int kMoveWaitTries = 15;
// What GetErrorCode reports when no valid packet could be read; the robot library has a text for
// it.
inline constexpr int kUnreadableErrorCode = 527;

// Zero-fills `packet` (so that a short read cannot pass as a packet), reads one status packet of
// exactly that length into it and validates it. False on a failed read or an invalid packet.
bool ReadStatusPacket(KestovaLoader& loader, std::span<std::uint8_t> packet);

// Zero-fills `reply`, writes the frame and reads the reply into it. The reply is deliberately not
// validated: the loader's replies to frames carry only single bytes worth looking at.
bool ExchangeFrame(KestovaLoader& loader, const CommandFrame& frame, std::span<std::uint8_t> reply);

// Whether the reply to a plain command must echo its opcode (the picker and tray commands).
constexpr bool RequiresEcho(std::uint8_t code) {
  return code >= opcode::kEchoFirst && code <= opcode::kEchoLast;
}

}  // namespace kestova
