#pragma once

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "models/LoaderProfile.h"
#include "models/LoaderTypes.h"

namespace kestova {

// What both models share of the direct link's conversation (ProfiledCommands holds the conversation
// itself, ProfiledCommandsStatus.cpp).

// Between two status polls while waiting for the loader to become ready.
inline constexpr std::chrono::milliseconds kReadyPollPause{1000};
// A read that took this long and failed went unanswered to its bound (the transport's 10 s), rather
// than failing at once (no port, a device that would not open).
inline constexpr std::chrono::milliseconds kUnansweredRead{10000};
// Polls before a command: a loader that is busy for longer is treated as stuck.
inline constexpr int kReadyTriesBeforeCommand = 5;
// Polls after a picker move.
inline constexpr int kMoveWaitTries = 15;
// What GetErrorCode reports when no valid packet could be read; the robot library has a text for
// it.
inline constexpr int kUnreadableErrorCode = 527;

// A packet of any model (kLargestPacketSize, models/LoaderProfile.h).
using PacketStorage = std::array<std::uint8_t, kLargestPacketSize>;

// Which check a status packet failed, and what to do about it (LoaderTexts' kPacketGarbled on);
// empty for a valid packet. A read that delivered fewer bytes left the zeros it was filled with.
std::wstring PacketFaultText(std::span<const std::uint8_t> packet);

// Whether the reply to a plain command must echo its opcode (the picker and tray commands).
constexpr bool RequiresEcho(std::uint8_t code) {
  return code >= opcode::kEchoFirst && code <= opcode::kEchoLast;
}

}  // namespace kestova
