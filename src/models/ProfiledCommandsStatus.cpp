/*
 * Holds the direct link's conversation with the loader: status packets are read into a zeroed
 * buffer and checked, and command frames go out once a wait has seen the loader ready.
 * PollUntilReady repeats ReadStatusPacket until a ready state shows; SendFrameAndWait and
 * StoreParameter wait first, then send through ExchangeFrame. Reasons for failure stay behind for
 * later reporting: packet_fault_ from the last read, ready_wait_run_out_ from the last poll and
 * the foreign-reply note from the last command.
 */
#include <algorithm>
#include <array>
#include <optional>

#include "loader/KestovaLoader.h"
#include "loader/LoaderTexts.h"
#include "models/ProfiledCommands.h"
#include "models/StatusExchange.h"
#include "platform/Pauses.h"
#include "usb/LoaderTransport.h"

namespace kestova {

// The direct link's table knows the code by this name.
static_assert(kUnreadableErrorCode == static_cast<int>(kNoValidPacketCode));

namespace {

std::wstring HexByte(std::uint8_t value) {
  constexpr wchar_t kDigits[] = L"0123456789ABCDEF";
  // The high four bits come first, and small values keep their leading zero: 0x5A gives digits 5
  // and 10, hence "5A", and 0x05 gives "05".
  return {kDigits[value >> 4], kDigits[value & 0x0F]};
}

}  // namespace

std::wstring PacketFaultText(std::span<const std::uint8_t> packet) {
  // Three bytes are the least at which the second-to-last byte, read below as the checksum, is
  // neither the start nor the end byte.
  if (IsValidStatusPacket(packet) || packet.size() < 3) return {};
  std::wstring check;
  const std::uint8_t checksum = StatusPacketChecksum(packet);
  // The first test that matches names the fault, so the order matters. An all-zero packet is
  // caught first, because the tests of single bytes would blame just one of its zeros.
  if (std::all_of(packet.begin(), packet.end(), [](std::uint8_t b) { return b == 0; })) {
    check = loader_text::kPacketCameEmpty;
  } else if (packet.front() != kPacketStart) {
    check = loader_text::kPacketStartByte + HexByte(packet.front()) + loader_text::kPacketNot +
            HexByte(kPacketStart);
  } else if (packet.back() == 0) {
    // A zero in the last place is taken for the buffer's own filling, so it is told as a short
    // packet and not as a wrong end byte.
    check = loader_text::kPacketCameShort;
  } else if (packet.back() != kPacketEnd) {
    check = loader_text::kPacketEndByte + HexByte(packet.back()) + loader_text::kPacketNot +
            HexByte(kPacketEnd);
  } else {
    check = loader_text::kPacketChecksumByte + HexByte(packet[packet.size() - 2]) +
            loader_text::kPacketAddUpTo + HexByte(checksum);
  }
  return loader_text::kPacketGarbled + check + loader_text::kPacketNextStep;
}

bool ProfiledCommands::ReadStatusPacket(std::span<std::uint8_t> packet) {
  std::fill(packet.begin(), packet.end(), std::uint8_t{0});
  // Cleared before the read so that a false result can be told apart: an empty fault means the
  // transfer failed, a filled one that bytes came but made no valid packet.
  packet_fault_.clear();
  if (!loader().ReadFromPort(packet.data(), static_cast<int>(packet.size()))) return false;
  packet_fault_ = PacketFaultText(packet);
  return packet_fault_.empty();
}

bool ProfiledCommands::ReadStatusPacketForValue(std::span<std::uint8_t> packet) {
  if (ReadStatusPacket(packet)) return true;
  if (!loader().LastTransferFailed()) SayPacketUnreadable();
  return false;
}

void ProfiledCommands::SayPacketUnreadable() {
  SetErrorFromCode(static_cast<std::uint32_t>(kUnreadableErrorCode));
  // The packet's fault is appended after this test; added earlier, it would make the text
  // non-empty and the fallback would be skipped.
  if (seams_.last_error_text->empty()) SetErrorText(loader_text::kNoValidPacketText);
  *seams_.last_error_text += packet_fault_;
}

bool ProfiledCommands::ExchangeFrame(const CommandFrame& frame, std::span<std::uint8_t> reply,
                                     bool echoed) {
  std::fill(reply.begin(), reply.end(), std::uint8_t{0});
  // Where the reply names the frame's command, the transport can tell a packet the loader sent
  // before the frame from the reply.
  std::optional<LoaderTransport::ReplyEcho> echo;
  if (echoed) echo = LoaderTransport::ReplyEcho{profile_.layout.echo, frame[2]};
  return loader().WriteToPort(frame.data(), static_cast<int>(frame.size()), reply.data(),
                              static_cast<int>(reply.size()), echo);
}

bool ProfiledCommands::PollUntilReady(int tries, std::uint8_t& error_code) {
  const PacketLayout& layout = profile_.layout;
  PacketStorage storage{};
  const std::span<std::uint8_t> packet = std::span(storage).first(layout.size);
  // What the wait saw last, for the reason of a command that never got ready.
  std::optional<std::uint8_t> last_state;
  bool told = false;
  for (int attempt = 0; attempt < tries; ++attempt) {
    const Pauses::Duration read_started = pauses().Now();
    const bool read = ReadStatusPacket(packet);
    const Pauses::Duration read_took = pauses().Now() - read_started;
    // The first read the loader leaves unanswered is told, with how long the wait may go on.
    if (!read && !told && seams_.tell_unanswered && loader().LastTransferFailed() &&
        read_took >= kUnansweredRead) {
      told = true;
      // The tries left are each reckoned as one more read of this length plus a pause, and the
      // last term is the pause still due after this read. With 5 tries and a first read of 10 s,
      // left is 4 and the estimate is 4 * (10 + 1) + 1 = 45 s.
      const int left = tries - attempt - 1;
      seams_.tell_unanswered(read_took, left * (read_took + kReadyPollPause) + kReadyPollPause);
    }
    if (read) {
      error_code = packet[layout.error];
      last_state = packet[layout.state];
      if (IsReadyState(profile_, packet[layout.state])) {
        ready_wait_run_out_ = std::nullopt;
        return true;
      }
    }
    pauses().Pause(kReadyPollPause);
  }
  ready_wait_run_out_ = ReadyWaitRunOut{last_state, kReadyPollPause * tries};
  return false;
}

bool ProfiledCommands::ClearError() {
  const PacketLayout& layout = profile_.layout;
  PacketStorage storage{};
  const std::span<std::uint8_t> reply = std::span(storage).first(layout.size);
  if (!ExchangeFrame(BuildCommandFrame(opcode::kClearError), reply)) return false;
  const std::uint8_t state = reply[layout.state];
  return (state == kStateIdle || state == kStateCleared) && reply[layout.error] == 0;
}

bool ProfiledCommands::SendFrameAndWait(const CommandFrame& frame, bool check_echo, int wait_tries,
                                        std::uint8_t& error_code) {
  const PacketLayout& layout = profile_.layout;
  error_code = 0;
  NoteForeignReply(std::nullopt);
  if (!WaitUntilReady(kReadyTriesBeforeCommand, error_code)) return false;
  // A loader with a pending error would refuse the command.
  if (error_code != 0 && !ClearError()) return false;
  PacketStorage storage{};
  const std::span<std::uint8_t> reply = std::span(storage).first(layout.size);
  const std::uint8_t sent = frame[2];
  if (!ExchangeFrame(frame, reply, check_echo)) return false;
  // Another opcode in the echo means the loader took something else: waiting would not help.
  if (check_echo && reply[layout.echo] != sent) {
    NoteForeignReply(reply[layout.echo], sent);
    return false;
  }
  // The first wait may have left the code of an error that ClearError has since removed; the reset
  // keeps it from passing as this command's result.
  error_code = 0;
  return WaitUntilReady(wait_tries, error_code);
}

bool ProfiledCommands::StoreParameter(const CommandFrame& frame, bool* sent) {
  if (sent != nullptr) *sent = false;
  std::uint8_t error_code = 0;
  NoteForeignReply(std::nullopt);
  if (!WaitUntilReady(kReadyTriesBeforeCommand, error_code)) return false;
  PacketStorage storage{};
  const std::span<std::uint8_t> reply = std::span(storage).first(profile_.layout.size);
  const bool exchanged = ExchangeFrame(frame, reply);
  // Asked before the return on a failed exchange, because the frame may have gone out although its
  // reply was lost.
  if (sent != nullptr) *sent = loader().LastWriteWentOut();
  if (!exchanged) return false;
  pauses().Pause(profile_.parameter_store_pause);
  return true;
}

}  // namespace kestova
