#include "models/ProfiledCommands.h"

#include <span>

namespace kestova {

ProfiledCommands::ProfiledCommands(const LoaderCommandsSeams& seams, const LoaderProfile& profile)
    : seams_(seams), profile_(profile) {}

bool ProfiledCommands::IsSingleBinModel() { return !HasLeftBin(profile_); }

std::optional<int> ProfiledCommands::ReadOffset(int position) { return OffsetAt(position, true); }

bool ProfiledCommands::ReadPacket(PacketStorage& storage, bool say_why) {
  const std::span<std::uint8_t> packet = std::span(storage).first(profile_.layout.size);
  return say_why ? ReadStatusPacketForValue(packet) : ReadStatusPacket(packet);
}

std::optional<int> ProfiledCommands::OffsetAt(int position, bool say_why) {
  // A position the model does not have is nothing to ask the loader about.
  const PositionSlot* slot = FindPosition(profile_, position);
  if (slot == nullptr) return std::nullopt;
  PacketStorage packet;
  if (!ReadPacket(packet, say_why)) return std::nullopt;
  const std::uint8_t raw = packet[slot->status_byte];
  return slot->is_signed ? static_cast<std::int8_t>(raw) : raw;
}

int ProfiledCommands::GetRightBinOffset() { return OffsetAt(RightBin, false).value_or(0); }
int ProfiledCommands::GetLeftBinOffset() { return OffsetAt(LeftBin, false).value_or(0); }
int ProfiledCommands::GetRecorderOffset() { return OffsetAt(Recorder, false).value_or(0); }
int ProfiledCommands::GetPrinterOffset() { return OffsetAt(Printer, false).value_or(0); }
int ProfiledCommands::GetPickDepth() { return OffsetAt(PickDepth, false).value_or(0); }

bool ProfiledCommands::IsDiscInPicker() {
  PacketStorage packet;
  return ReadPacket(packet, false) && packet[profile_.layout.picker] == kPickerHoldsDisc;
}

int ProfiledCommands::GetErrorCode() {
  PacketStorage packet;
  if (!ReadPacket(packet, false)) return kUnreadableErrorCode;
  return packet[profile_.layout.error];
}

std::optional<LoaderSnapshot> ProfiledCommands::ReadSnapshot() {
  PacketStorage packet;
  if (!ReadPacket(packet, true)) return std::nullopt;
  LoaderSnapshot snapshot;
  const std::uint8_t state = packet[profile_.layout.state];
  snapshot.state = static_cast<char>(state);
  snapshot.ready = IsReadyState(profile_, state);
  snapshot.error_code = packet[profile_.layout.error];
  snapshot.disc_in_picker = packet[profile_.layout.picker] == kPickerHoldsDisc;
  // The dialog's list order.
  for (int position : {LeftBin, RightBin, Printer, Recorder, PickDepth}) {
    const PositionSlot* slot = FindPosition(profile_, position);
    if (slot == nullptr) continue;
    const std::uint8_t raw = packet[slot->status_byte];
    snapshot.offsets.emplace_back(position, slot->is_signed ? static_cast<std::int8_t>(raw) : raw);
  }
  return snapshot;
}

bool ProfiledCommands::WaitUntilReady(int tries, std::uint8_t& error_code) {
  return PollUntilReady(tries, error_code);
}

bool ProfiledCommands::SendAndWait(const CommandFrame& frame, bool check_echo, int wait_tries) {
  std::uint8_t error_code = 0;
  if (!SendFrameAndWait(frame, check_echo, wait_tries, error_code)) {
    return false;
  }
  // Ready again, but with an error: the command did not do its work, where the model's error
  // code says so.
  return !profile_.error_code_counts || error_code == 0;
}

bool ProfiledCommands::RunCommand(std::uint8_t code, int wait_tries) {
  return SendAndWait(BuildCommandFrame(code), RequiresEcho(code), wait_tries);
}

bool ProfiledCommands::CalibrateDiscHeightAt(std::uint8_t location, int wait_tries) {
  if (!profile_.has_disc_height_at) return false;
  // The reply to a disc calibration carries no useful echo.
  return SendAndWait(BuildCommandFrame(opcode::kCalibrateDiscHeightAt, location),
                     /*check_echo=*/false, wait_tries);
}

bool ProfiledCommands::MoveTo(int position) {
  const PositionSlot* slot = FindPosition(profile_, position);
  if (slot == nullptr || !slot->move_opcode) return false;
  return RunCommand(*slot->move_opcode, kMoveWaitTries);
}

CommandFrame ProfiledCommands::SetParameterFrame(std::uint8_t parameter, std::uint8_t value) const {
  switch (profile_.set_parameter_shape) {
    case SetParameterShape::kCountedValue:
      return BuildCommandFrame(profile_.set_parameter_opcode, parameter, kOneValueByte, value);
    case SetParameterShape::kBareValue:
      break;
  }
  return BuildCommandFrame(profile_.set_parameter_opcode, parameter, value);
}

bool ProfiledCommands::SetOffsetAndMoveTo(int offset, int position) {
  // Nothing is written for a position the loader has no parameter for.
  offset_sent_ = false;
  const PositionSlot* slot = FindPosition(profile_, position);
  if (slot == nullptr) return false;
  // Only the low 8 bits travel: -1 goes out as 255; the loader keeps its own limits.
  const auto value = static_cast<std::uint8_t>(offset & 0xFF);
  bool sent = false;
  const bool stored = StoreParameter(SetParameterFrame(slot->parameter, value), &sent);
  offset_sent_ = sent;
  if (!stored) return false;
  // The pick depth is tried out where discs are picked: over the right bin.
  return MoveTo(position == PickDepth ? RightBin : position);
}

}  // namespace kestova
