#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "loader/LoaderCommands.h"
#include "models/LoaderProfile.h"
#include "models/StatusExchange.h"

namespace kestova {

// The loader's command interface over the direct link, written once over a model's profile:
// the status exchange (ProfiledCommandsStatus.cpp), the model operations (ProfiledCommands.cpp) and
// the fixed operations (ProfiledCommandsOperations.cpp). Each model class (the list in
// LoaderFactory.cpp) binds it to its own profile. Holds no state of the loader: every operation
// asks the loader afresh; it keeps only what the last command left to say about its failure.
class ProfiledCommands : public LoaderCommands {
 public:
  ProfiledCommands(const LoaderCommandsSeams& seams, const LoaderProfile& profile);

  bool IsSingleBinModel() override;
  std::optional<int> ReadOffset(int position) override;
  int GetRightBinOffset() override;
  int GetLeftBinOffset() override;
  int GetRecorderOffset() override;
  int GetPrinterOffset() override;
  int GetPickDepth() override;
  bool IsDiscInPicker() override;
  bool WaitUntilReady(int tries, std::uint8_t& error_code) override;
  bool MoveTo(int position) override;
  bool SetOffsetAndMoveTo(int offset, int position) override;
  bool LastOffsetSent() const override { return offset_sent_; }
  void NoteOffsetSent(bool sent) override { offset_sent_ = sent; }
  bool RunCommand(std::uint8_t opcode, int wait_tries) override;
  bool CalibrateDiscHeightAt(std::uint8_t location, int wait_tries) override;
  int GetErrorCode() override;
  std::optional<LoaderSnapshot> ReadSnapshot() override;

  bool RestoreFactoryOffsets() override;
  bool ClosePrinterTray() override;
  bool OpenPrinterTray() override;
  bool PickFromRightBin() override;
  bool Hover() override;
  bool PickDisc() override;
  bool DropDisc() override;
  bool CalibrateDiscHeight() override;
  int TellWhyCommandFailed() override;
  std::wstring NotFinishedText() const override;

 private:
  // A wait for ready that ran out: the state letter of its last valid packet (none when no packet
  // was valid) and how long it waited.
  struct ReadyWaitRunOut {
    std::optional<std::uint8_t> last_state;
    std::chrono::milliseconds waited;
  };

  // --- The status exchange (ProfiledCommandsStatus.cpp) ---
  // Zero-fills `packet` (so that a short read cannot pass as a packet), reads one status packet of
  // exactly that length into it and validates it. False on a failed read or an invalid packet.
  bool ReadStatusPacket(std::span<std::uint8_t> packet);
  // ReadStatusPacket for a read-out whose caller must be able to say why it has no value: when the
  // transfer went through but the packet is damaged, the last error text becomes the library's
  // text for kUnreadableErrorCode (or a text of our own when the library has none).
  bool ReadStatusPacketForValue(std::span<std::uint8_t> packet);
  // The last error text for a loader whose status packet came but failed a check: the library's
  // text for kUnreadableErrorCode (or ours), then which check and the next step.
  void SayPacketUnreadable();
  // Zero-fills `reply`, writes the frame and reads the reply into it. The reply is deliberately
  // not validated: the loader's replies to frames carry only single bytes worth looking at.
  // `echoed`: the reply echoes the frame's command (the commands whose echo is checked).
  bool ExchangeFrame(const CommandFrame& frame, std::span<std::uint8_t> reply, bool echoed = false);
  // Reads up to `tries` status packets of the model, pausing kReadyPollPause after each one that
  // is not in one of its ready states. `error_code` receives the error byte of every valid packet
  // read, so on true it is the ready packet's.
  bool PollUntilReady(int tries, std::uint8_t& error_code);
  // Sends the clear-error frame; true when the reply shows an idle or cleared state and error
  // code 0.
  bool ClearError();
  // The steps around one frame: the wait for ready, clearing a pending error, sending, checking
  // the echo when asked, and the wait for ready again. On true `error_code` is the ready packet's
  // error code; whether it counts is the model's decision.
  bool SendFrameAndWait(const CommandFrame& frame, bool check_echo, int wait_tries,
                        std::uint8_t& error_code);
  // Waits for ready without clearing a pending error (it does not stop the loader from storing a
  // parameter), sends the set-parameter `frame` and gives the loader the model's pause to store
  // it. `sent` (when given) tells whether the frame reached the loader, whatever came of its
  // reply.
  bool StoreParameter(const CommandFrame& frame, bool* sent = nullptr);
  // The last command failed because its reply echoed another opcode (`echoed`; nothing: the
  // command's reply was its own). The loader's state then tells nothing of the command, so
  // TellWhyCommandFailed leaves the text that says so and reports kForeignReplyCode.
  void NoteForeignReply(std::optional<std::uint8_t> echoed, std::uint8_t sent = 0);

  // --- The model operations (ProfiledCommands.cpp) ---
  // ReadOffset; `say_why` leaves a text for a damaged packet, which the plain getters do not.
  std::optional<int> OffsetAt(int position, bool say_why);
  // Reads one status packet of the model into `storage`; the packet is its first layout.size bytes.
  bool ReadPacket(PacketStorage& storage, bool say_why);
  // The shared steps around one frame (SendFrameAndWait), then the model's verdict on the error
  // code once ready again.
  bool SendAndWait(const CommandFrame& frame, bool check_echo, int wait_tries);
  // The set-parameter frame of the model for this parameter and value.
  CommandFrame SetParameterFrame(std::uint8_t parameter, std::uint8_t value) const;

  KestovaLoader& loader() const { return *seams_.loader; }
  Pauses& pauses() const { return *seams_.pauses; }
  void SetErrorText(std::wstring text) { *seams_.last_error_text = std::move(text); }
  void SetErrorFromCode(std::uint32_t code) const { seams_.set_error_from_code(code); }

  LoaderCommandsSeams seams_;
  const LoaderProfile& profile_;
  // The last wait for ready, where it ran out.
  std::optional<ReadyWaitRunOut> ready_wait_run_out_;
  // The last command's reply belonged to another command (NoteForeignReply).
  bool foreign_reply_ = false;
  // Why the last status packet read was not valid (PacketFaultText); empty after a valid one.
  std::wstring packet_fault_;
  bool offset_sent_ = false;
};

}  // namespace kestova
