#pragma once

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>

#include "models/LoaderProfile.h"
#include "models/LoaderTypes.h"

namespace kestova {

class KestovaLoader;
class Pauses;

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

// Room for either model's packet; a layout's size says how much of it one exchange uses.
inline constexpr std::size_t kLargestPacketSize = std::max(k4200PacketSize, kSe3PacketSize);
using PacketStorage = std::array<std::uint8_t, kLargestPacketSize>;

// Zero-fills `packet` (so that a short read cannot pass as a packet), reads one status packet of
// exactly that length into it and validates it. False on a failed read or an invalid packet.
bool ReadStatusPacket(KestovaLoader& loader, std::span<std::uint8_t> packet);

// ReadStatusPacket for a read-out whose caller must be able to say why it has no value: when the
// transfer went through but the packet is damaged, the last error text becomes the library's text
// for kUnreadableErrorCode (or a text of our own when the library has none).
bool ReadStatusPacketForValue(KestovaLoader& loader, std::span<std::uint8_t> packet);

// Zero-fills `reply`, writes the frame and reads the reply into it. The reply is deliberately not
// validated: the loader's replies to frames carry only single bytes worth looking at.
bool ExchangeFrame(KestovaLoader& loader, const CommandFrame& frame, std::span<std::uint8_t> reply);

// Reads up to `tries` status packets of the model, pausing kReadyPollPause after each one that is
// not in one of its ready states. `error_code` receives the error byte of every valid packet read,
// so on true it is the ready packet's.
bool PollUntilReady(KestovaLoader& loader, Pauses& pauses, const LoaderProfile& profile, int tries,
                    std::uint8_t& error_code);

// Sends the clear-error frame; true when the reply in `layout` shows an idle or cleared state and
// error code 0.
bool ClearPendingError(KestovaLoader& loader, const PacketLayout& layout);

// The steps around one frame: the loader's own wait for ready, clearing a pending error, sending,
// checking the echo in `layout` when asked, and the wait for ready again. On true `error_code` is
// the ready packet's error code; whether it counts is the model's decision.
bool SendFrameAndWait(KestovaLoader& loader, const PacketLayout& layout, const CommandFrame& frame,
                      bool check_echo, int wait_tries, std::uint8_t& error_code);

// Waits for ready without clearing a pending error (it does not stop the loader from storing a
// parameter), sends the set-parameter `frame` and gives the loader `store_pause` to store it.
// `sent` (when given) tells whether the frame reached the loader, whatever came of its reply.
bool StoreParameter(KestovaLoader& loader, Pauses& pauses, const PacketLayout& layout,
                    const CommandFrame& frame, std::chrono::milliseconds store_pause,
                    bool* sent = nullptr);

// Whether the reply to a plain command must echo its opcode (the picker and tray commands).
constexpr bool RequiresEcho(std::uint8_t code) {
  return code >= opcode::kEchoFirst && code <= opcode::kEchoLast;
}

}  // namespace kestova
