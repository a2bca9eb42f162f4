/*
 * Plays the loader's side of the command interface: HandleFrame passes a frame to Execute, which
 * validates it and applies it to the shared LoaderState, and BuildPacket then renders that state
 * as the reply. Handlers return an error code, and HandleFrame stores one other than kNone as the
 * pending error, which lasts until a clear command, a newer error or a firmware image replaces it.
 * Nothing here sleeps: BusyFor writes a deadline and IsBusy compares it with the Pauses clock. A
 * command therefore changes the state at once, while packets go on reporting busy until the
 * deadline passes.
 */
#include "sim/LoaderMechanics.h"

#include <algorithm>
#include <numeric>

#include "models/LoaderTypes.h"
#include "sim/FirmwareImage.h"
#include "sim/LoaderErrors.h"
#include "sim/LoaderTimings.h"

namespace kestova::sim {
namespace {

constexpr std::uint8_t kStateBusy = 'B';
constexpr std::uint8_t kPickerEmpty = 'N';

// Needs at least seven bytes, which Execute ensures by testing the size first. The sum wraps to a
// byte: 27 + 4 + 250 with zero parameters is 281, carried as 25.
std::uint8_t FrameChecksum(std::span<const std::uint8_t> frame) {
  return static_cast<std::uint8_t>(std::accumulate(frame.begin(), frame.begin() + 7, 0u));
}

// The loader's own byte beside the picker byte: where the picker stands, for trace readers.
std::uint8_t PlaceLetter(PickerPlace place) {
  switch (place) {
    case PickerPlace::kRightBin:
      return 'R';
    case PickerPlace::kLeftBin:
      return 'L';
    case PickerPlace::kPrinter:
      return 'P';
    case PickerPlace::kRecorder:
      return 'D';
  }
  return '?';
}

}  // namespace

std::uint8_t ReportedError(const LoaderState& state, const Faults& faults) {
  // The jam is made up at read time and not stored, so a real pending error still shows through
  // and the jam disappears with the fault.
  if (state.pending_error == loader_error::kNone && faults.sticky_error) {
    return loader_error::kPickerJammed;
  }
  return state.pending_error;
}

std::uint8_t PacketChecksum(std::span<const std::uint8_t> packet) {
  // With fewer than three bytes the end of the range would come before its start. In a five-byte
  // packet bytes 1 and 2 are summed, so 200 and 100 give 300, carried as 44.
  if (packet.size() < 3) return 0;
  return static_cast<std::uint8_t>(std::accumulate(packet.begin() + 1, packet.end() - 2, 0u));
}

bool LoaderMechanics::IsBusy() const {
  // The deadline itself counts as ready: a move started at 5000 is busy at 5999 and done at 6000.
  return faults_->never_ready || pauses_->Now() < state_->busy_until;
}

void LoaderMechanics::BusyFor(Pauses::Duration duration) {
  state_->busy_until = pauses_->Now() + duration;
}

void LoaderMechanics::RestoreFactoryParameters() {
  for (const ParameterSlot& slot : profile_->parameters) {
    state_->parameters[slot.number] = slot.factory_value;
  }
}

std::vector<std::uint8_t> LoaderMechanics::HandleFrame(std::span<const std::uint8_t> frame) {
  const std::uint8_t opcode = frame.size() > 2 ? frame[2] : 0;
  // Recorded before the frame is checked, so later status reads echo a refused frame too; a frame
  // under three bytes counts as opcode 0.
  state_->last_opcode = opcode;
  const std::uint8_t error = Execute(frame);
  // Success leaves an earlier error standing, so a good move after a failed pick still reports the
  // pick.
  if (error != loader_error::kNone) state_->pending_error = error;
  const bool wrong_echo = faults_->wrong_echo;
  const std::uint8_t echo = wrong_echo ? static_cast<std::uint8_t>(opcode + 1) : opcode;
  return BuildPacket(echo, opcode == opcode::kClearError && error == loader_error::kNone);
}

std::uint8_t LoaderMechanics::Execute(std::span<const std::uint8_t> frame) {
  if (frame.size() != kCommandFrameSize || frame[7] != FrameChecksum(frame)) {
    return loader_error::kBadChecksum;
  }
  const std::uint8_t op = frame[2];
  // Clearing is how an operator gets a stuck loader back, so it is heard even while busy.
  if (op == opcode::kClearError) {
    // Under the sticky fault the command still counts as carried out, but the error stays in the
    // packet.
    if (!faults_->sticky_error) state_->pending_error = loader_error::kNone;
    return loader_error::kNone;
  }
  if (IsBusy()) return loader_error::kCommandWhileBusy;

  if (op == profile_->tool.set_parameter_opcode) return SetParameter(frame);
  switch (op) {
    case opcode::kCalibrateDiscHeight:
      return CalibrateDiscHeight();
    case opcode::kRestoreFactoryOffsets:
      RestoreFactoryParameters();
      BusyFor(timing::kRestoreFactoryOffsets);
      return loader_error::kNone;
    case opcode::kCalibrateDiscHeightAt:
      // Leaving the switch here makes a model without this command refuse it as unknown.
      if (!profile_->tool.has_disc_height_at) break;
      return CalibrateDiscHeightAt(frame[3]);
    case opcode::kMoveToLeftBin:
      if (!HasLeftBin(profile_->tool)) break;
      return MoveTo(PickerPlace::kLeftBin);
    case opcode::kMoveToPrinter:
      return MoveTo(PickerPlace::kPrinter);
    case opcode::kMoveToRecorder:
      return MoveTo(PickerPlace::kRecorder);
    case opcode::kMoveToRightBin:
      return MoveTo(PickerPlace::kRightBin);
    case opcode::kPickOrDrop:
      // Set before the outcome is known, so a failed pick or drop takes its 1500 ms as well.
      BusyFor(timing::kPickOrDrop);
      return PickOrDrop();
    case opcode::kOpenPrinterTray:
    case opcode::kClosePrinterTray:
      state_->printer_tray_open = op == opcode::kOpenPrinterTray;
      BusyFor(timing::kPrinterTray);
      return loader_error::kNone;
    case opcode::kHover:
      BusyFor(timing::kHover);
      if (!state_->picker_holds_disc) return loader_error::kNoDiscInPicker;
      state_->hovering = true;
      return loader_error::kNone;
    default:
      break;
  }
  BusyFor(timing::kRefusal);
  return loader_error::kUnknownCommand;
}

std::uint8_t LoaderMechanics::SetParameter(std::span<const std::uint8_t> frame) {
  BusyFor(timing::kSetParameter);
  const ParameterSlot* slot = FindParameter(*profile_, frame[3]);
  if (slot == nullptr) return loader_error::kBadParameter;
  std::uint8_t value = frame[4];
  // The counted shape puts a length in byte 4 and the value in byte 5; otherwise byte 4 is the
  // value itself. The byte is stored raw, so -2 is kept as 254.
  if (profile_->tool.set_parameter_shape == SetParameterShape::kCountedValue) {
    if (frame[4] != kOneValueByte) return loader_error::kBadParameter;
    value = frame[5];
  }
  state_->parameters[slot->number] = value;
  return loader_error::kNone;
}

std::uint8_t LoaderMechanics::MoveTo(PickerPlace place) {
  BusyFor(timing::kMove);
  state_->picker_place = place;
  state_->hovering = false;
  return loader_error::kNone;
}

std::uint8_t LoaderMechanics::PickOrDrop() {
  const std::uint8_t error = state_->picker_holds_disc ? Drop() : Pick();
  if (error == loader_error::kNone) state_->hovering = false;
  return error;
}

DriveState* LoaderMechanics::OpenDriveUnderPicker() {
  DriveState* found = nullptr;
  for (DriveState& drive : state_->drives) {
    if (!drive.tray_open) continue;
    // The lowest position wins: with trays 0 and 1 open this is 0, with only 1 open it is 1.
    if (found == nullptr || drive.robotic_position < found->robotic_position) found = &drive;
  }
  return found;
}

std::uint8_t LoaderMechanics::Pick() {
  // Each failing check returns before anything is changed, and a success takes the disc from its
  // source and hands it to the picker below, which keeps TotalDiscs constant.
  switch (state_->picker_place) {
    case PickerPlace::kRightBin:
    case PickerPlace::kLeftBin: {
      int& bin = state_->picker_place == PickerPlace::kRightBin ? state_->right_bin_discs
                                                                : state_->left_bin_discs;
      if (bin <= 0) return loader_error::kInputBinEmpty;
      --bin;
      break;
    }
    case PickerPlace::kPrinter:
      if (!state_->printer_tray_open) return loader_error::kPrinterTrayClosed;
      if (!state_->printer_has_disc) return loader_error::kNoDiscToPick;
      state_->printer_has_disc = false;
      break;
    case PickerPlace::kRecorder: {
      DriveState* drive = OpenDriveUnderPicker();
      if (drive == nullptr) return loader_error::kDriveTrayClosed;
      if (!drive->has_disc) return loader_error::kNoDiscToPick;
      drive->has_disc = false;
      break;
    }
  }
  state_->picker_holds_disc = true;
  return loader_error::kNone;
}

// Mirrors Pick: it runs only with a disc in the picker, and a refusal keeps the disc there. Over a
// bin it cannot fail.
std::uint8_t LoaderMechanics::Drop() {
  switch (state_->picker_place) {
    case PickerPlace::kRightBin:
      ++state_->right_bin_discs;
      break;
    case PickerPlace::kLeftBin:
      ++state_->left_bin_discs;
      break;
    case PickerPlace::kPrinter:
      if (!state_->printer_tray_open) return loader_error::kPrinterTrayClosed;
      if (state_->printer_has_disc) return loader_error::kPlaceOccupied;
      state_->printer_has_disc = true;
      break;
    case PickerPlace::kRecorder: {
      DriveState* drive = OpenDriveUnderPicker();
      if (drive == nullptr) return loader_error::kDriveTrayClosed;
      if (drive->has_disc) return loader_error::kPlaceOccupied;
      drive->has_disc = true;
      break;
    }
  }
  state_->picker_holds_disc = false;
  return loader_error::kNone;
}

std::uint8_t LoaderMechanics::CalibrateDiscHeight() {
  BusyFor(timing::kDiscHeightCalibration);
  if (state_->picker_holds_disc) return loader_error::kPickerNotEmpty;
  // A loader with two bins needs a disc in both: 3 on the right and 0 on the left is refused.
  const bool bins_ready =
      state_->right_bin_discs > 0 && (!HasLeftBin(profile_->tool) || state_->left_bin_discs > 0);
  if (!bins_ready) return loader_error::kCalibrationNeedsBinDisc;
  ++state_->disc_height_calibrations;
  return loader_error::kNone;
}

std::uint8_t LoaderMechanics::CalibrateDiscHeightAt(std::uint8_t location) {
  BusyFor(timing::kDiscHeightCalibrationAt);
  bool has_disc = false;
  if (location == static_cast<std::uint8_t>(DiscHeightLocation::Printer)) {
    has_disc = state_->printer_has_disc;
  } else if (location <= static_cast<std::uint8_t>(DiscHeightLocation::BottomDrive)) {
    // Drive locations are compared directly with robotic positions, so a location in range is
    // still refused when no drive sits there.
    const auto drive =
        std::find_if(state_->drives.begin(), state_->drives.end(),
                     [location](const DriveState& d) { return d.robotic_position == location; });
    if (drive == state_->drives.end()) return loader_error::kBadLocation;
    has_disc = drive->has_disc;
  } else {
    return loader_error::kBadLocation;
  }
  if (!has_disc) return loader_error::kCalibrationNeedsTrayDisc;
  ++state_->disc_height_calibrations;
  return loader_error::kNone;
}

std::vector<std::uint8_t> LoaderMechanics::StatusPacket() const {
  return BuildPacket(state_->last_opcode, /*clear_reply=*/false);
}

std::vector<std::uint8_t> LoaderMechanics::BuildPacket(std::uint8_t echo, bool clear_reply) const {
  const PacketLayout& layout = profile_->tool.layout;
  std::vector<std::uint8_t> packet(layout.size, 0);
  packet.front() = kPacketStart;
  packet.back() = kPacketEnd;
  std::uint8_t state = clear_reply ? kStateCleared : kStateIdle;
  // Busy overrides the cleared letter, so clearing during a move is answered with B.
  if (IsBusy()) state = kStateBusy;
  packet[layout.state] = state;
  packet[layout.error] = ReportedError(*state_, *faults_);
  packet[layout.echo] = echo;
  packet[layout.picker] = state_->picker_holds_disc ? kPickerHoldsDisc : kPickerEmpty;
  packet[layout.picker + 1] = PlaceLetter(state_->picker_place);
  for (const ParameterSlot& slot : profile_->parameters) {
    const auto value = state_->parameters.find(slot.number);
    packet[slot.status_byte] = value == state_->parameters.end() ? 0 : value->second;
  }
  // Comes last because it sums the fields written above; bytes that no field claims stay 0.
  packet[layout.size - 2] = PacketChecksum(packet);
  return packet;
}

void LoaderMechanics::ReceiveFirmware(std::span<const std::uint8_t> image) {
  // A loader stuck busy or in an error it cannot clear does not restart into what it is sent.
  if (faults_->never_ready || faults_->sticky_error) return;
  // An image in which no version is found still restarts the loader, which then keeps its old
  // version string.
  if (auto version = FirmwareVersionIn(image)) state_->firmware_version = std::move(*version);
  state_->restart_until = pauses_->Now() + timing::kFirmwareRestart;
  // The later deadline wins: a restart begun at 1000 ends at 21000, so a wait until 9000 is
  // extended and one until 25000 stays.
  state_->busy_until = std::max(state_->busy_until, state_->restart_until);
  // A fresh start forgets what went wrong before it.
  state_->pending_error = loader_error::kNone;
}

}  // namespace kestova::sim
