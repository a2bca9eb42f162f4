/*
 * Runs the direct link's conversation as free functions that keep no state of their own: the
 * caller passes in the loader, the pauses and the packet layout or profile. Reads go through
 * ReadStatusPacket and frames through ExchangeFrame, with waits for ready around them. Why a
 * command failed is noted on the loader itself, as a wait that ran out, a foreign reply or an
 * error text.
 */
#include "models/StatusLink.h"

#include <algorithm>
#include <array>
#include <optional>

#include "loader/KestovaLoader.h"
#include "loader/LoaderTexts.h"
#include "platform/Pauses.h"

namespace kestova {

// The direct link's table knows the code by this name.
static_assert(kUnreadableErrorCode == static_cast<int>(kNoValidPacketCode));

bool ReadStatusPacket(KestovaLoader& loader, std::span<std::uint8_t> packet) {
  // PollUntilReady hands in the same buffer on each try, so without the fill a short read could
  // keep the tail of the previous packet and look whole.
  std::fill(packet.begin(), packet.end(), std::uint8_t{0});
  if (!loader.ReadFromPort(packet.data(), static_cast<int>(packet.size()))) return false;
  return IsValidStatusPacket(packet);
}

bool ReadStatusPacketForValue(KestovaLoader& loader, std::span<std::uint8_t> packet) {
  if (ReadStatusPacket(loader, packet)) return true;
  if (!loader.LastTransferFailed()) {
    loader.SetErrorFromCode(static_cast<std::uint32_t>(kUnreadableErrorCode));
    if (loader.GetLastErrorText().empty()) loader.SetErrorText(loader_text::kNoValidPacketText);
  }
  return false;
}

bool ExchangeFrame(KestovaLoader& loader, const CommandFrame& frame,
                   std::span<std::uint8_t> reply) {
  std::fill(reply.begin(), reply.end(), std::uint8_t{0});
  return loader.WriteToPort(frame.data(), static_cast<int>(frame.size()), reply.data(),
                            static_cast<int>(reply.size()));
}

bool PollUntilReady(KestovaLoader& loader, Pauses& pauses, const LoaderProfile& profile, int tries,
                    std::uint8_t& error_code) {
  const PacketLayout& layout = profile.layout;
  PacketStorage storage{};
  const std::span<std::uint8_t> packet = std::span(storage).first(layout.size);
  // What the wait saw last, for the reason of a command that never got ready.
  std::optional<std::uint8_t> last_state;
  for (int attempt = 0; attempt < tries; ++attempt) {
    if (ReadStatusPacket(loader, packet)) {
      // Taken from busy packets too, so after a wait that runs out it holds the last valid
      // packet's code, or the caller's own value when none was valid.
      error_code = packet[layout.error];
      last_state = packet[layout.state];
      if (IsReadyState(profile, packet[layout.state])) {
        loader.NoteReadyWait(std::nullopt);
        return true;
      }
    }
    pauses.Pause(kReadyPollPause);
  }
  // The noted time counts the pauses and not the reads: 5 tries are noted as 5 s, however long the
  // reads took. The state is empty when no valid packet came.
  loader.NoteReadyWait(KestovaLoader::ReadyWaitRunOut{last_state, kReadyPollPause * tries});
  return false;
}

bool ClearPendingError(KestovaLoader& loader, const PacketLayout& layout) {
  PacketStorage storage{};
  const std::span<std::uint8_t> reply = std::span(storage).first(layout.size);
  if (!ExchangeFrame(loader, BuildCommandFrame(opcode::kClearError), reply)) return false;
  const std::uint8_t state = reply[layout.state];
  // Both parts must hold: an idle state with a nonzero error byte still counts as a pending error,
  // and SendFrameAndWait then gives up before sending its frame.
  return (state == kStateIdle || state == kStateCleared) && reply[layout.error] == 0;
}

bool SendFrameAndWait(KestovaLoader& loader, const PacketLayout& layout, const CommandFrame& frame,
                      bool check_echo, int wait_tries, std::uint8_t& error_code) {
  error_code = 0;
  loader.NoteForeignReply(std::nullopt);
  // The wait goes through the loader's virtual method, not straight to PollUntilReady, so that a
  // model's own override takes part.
  if (!loader.WaitUntilReady(kReadyTriesBeforeCommand, error_code)) return false;
  // A loader with a pending error would refuse the command.
  if (error_code != 0 && !ClearPendingError(loader, layout)) return false;
  PacketStorage storage{};
  const std::span<std::uint8_t> reply = std::span(storage).first(layout.size);
  const std::uint8_t sent = frame[2];
  if (!ExchangeFrame(loader, frame, reply)) return false;
  // Another opcode in the echo means the loader took something else: waiting would not help.
  if (check_echo && reply[layout.echo] != sent) {
    loader.NoteForeignReply(reply[layout.echo], sent);
    return false;
  }
  error_code = 0;
  return loader.WaitUntilReady(wait_tries, error_code);
}

bool StoreParameter(KestovaLoader& loader, Pauses& pauses, const PacketLayout& layout,
                    const CommandFrame& frame, std::chrono::milliseconds store_pause, bool* sent) {
  if (sent != nullptr) *sent = false;
  std::uint8_t error_code = 0;
  loader.NoteForeignReply(std::nullopt);
  if (!loader.WaitUntilReady(kReadyTriesBeforeCommand, error_code)) return false;
  PacketStorage storage{};
  const std::span<std::uint8_t> reply = std::span(storage).first(layout.size);
  const bool exchanged = ExchangeFrame(loader, frame, reply);
  // Settled ahead of the early return, so that a lost reply does not hide a frame that went out.
  if (sent != nullptr) *sent = loader.LastWriteWentOut();
  if (!exchanged) return false;
  pauses.Pause(store_pause);
  return true;
}

}  // namespace kestova
