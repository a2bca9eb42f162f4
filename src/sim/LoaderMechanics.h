#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/Pauses.h"
#include "sim/Faults.h"
#include "sim/LoaderState.h"
#include "sim/ModelProfile.h"

namespace kestova::sim {

// The loader's firmware as far as the direct command interface reaches it: it executes command
// frames against the shared state and builds the status packets. Transport faults (corruption,
// short and silent reads) belong to the bus; the faults read here are the loader's own.
class LoaderMechanics {
 public:
  LoaderMechanics(const ModelProfile& profile, const Pauses& pauses, const Faults& faults,
                  LoaderState& state)
      : profile_(&profile), pauses_(&pauses), faults_(&faults), state_(&state) {}

  // Executes one 8-byte frame (27, 4, opcode, 4 parameters, checksum) and returns its reply.
  std::vector<std::uint8_t> HandleFrame(std::span<const std::uint8_t> frame);

  // The packet a plain status read returns now.
  std::vector<std::uint8_t> StatusPacket() const;

  // Takes a firmware image whole and restarts the loader with it; a loader that never gets ready
  // or holds an error that clearing does not clear takes nothing.
  void ReceiveFirmware(std::span<const std::uint8_t> image);

  bool IsBusy() const;

  // Puts every calibration parameter back to the model's factory value.
  void RestoreFactoryParameters();

 private:
  std::uint8_t Execute(std::span<const std::uint8_t> frame);
  std::uint8_t SetParameter(std::span<const std::uint8_t> frame);
  std::uint8_t MoveTo(PickerPlace place);
  std::uint8_t PickOrDrop();
  std::uint8_t Pick();
  std::uint8_t Drop();
  std::uint8_t CalibrateDiscHeight();
  std::uint8_t CalibrateDiscHeightAt(std::uint8_t location);
  // The drive tray under the picker over the recorder: the top one when open, else the bottom.
  DriveState* OpenDriveUnderPicker();
  void BusyFor(Pauses::Duration duration);
  std::vector<std::uint8_t> BuildPacket(std::uint8_t echo, bool clear_reply) const;

  const ModelProfile* profile_;
  const Pauses* pauses_;
  const Faults* faults_;
  LoaderState* state_;
};

// The error code the loader reports on either channel: the pending one, or with the sticky-error
// fault a jam when nothing else is pending.
std::uint8_t ReportedError(const LoaderState& state, const Faults& faults);

// Sum of bytes 1..N-3 modulo 256: the checksum a status packet carries at N-2.
std::uint8_t PacketChecksum(std::span<const std::uint8_t> packet);

}  // namespace kestova::sim
