#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/Pauses.h"

namespace kestova::sim {

// The places the picker can stand over.
enum class PickerPlace { kRightBin, kLeftBin, kPrinter, kRecorder };

struct DriveState {
  wchar_t letter = L'E';
  std::wstring name;
  std::uint32_t robotic_position = 0;  // 0 top (or only), 1 bottom
  bool tray_open = false;
  bool has_disc = false;
};

// The mechanical and logical state of one loader, shared by both channels. Tests and training
// read and arrange it directly; the channels change it only through LoaderMechanics and
// VirtualRobotLibrary.
struct LoaderState {
  PickerPlace picker_place = PickerPlace::kRightBin;
  bool picker_holds_disc = false;
  bool hovering = false;  // the held disc is lowered over the place
  int right_bin_discs = 0;
  int left_bin_discs = 0;
  bool printer_tray_open = false;
  bool printer_has_disc = false;
  std::vector<DriveState> drives;
  std::map<std::uint8_t, std::uint8_t> parameters;  // by parameter number, as raw bytes
  std::uint8_t pending_error = 0;
  std::uint8_t last_opcode = 0;  // echoed by plain status reads
  std::wstring firmware_version;
  int disc_height_calibrations = 0;

  // The robot is busy (state letter B, library status 1) until this time on the Pauses clock.
  Pauses::Duration busy_until{0};
  // A firmware restart runs until this time; robot information is unavailable meanwhile.
  Pauses::Duration restart_until{0};
  // The outcome of the last system action, shown once it has run: 0, or a library code.
  std::uint32_t action_failure = 0;
  // Set by a finished re-initialisation; the next drive enumeration reports 516 and clears it.
  bool drives_reinitialised = false;

  // Every disc the loader holds anywhere; a disc is never created or lost by a command.
  int TotalDiscs() const {
    int total =
        right_bin_discs + left_bin_discs + (picker_holds_disc ? 1 : 0) + (printer_has_disc ? 1 : 0);
    for (const DriveState& drive : drives) total += drive.has_disc ? 1 : 0;
    return total;
  }
};

}  // namespace kestova::sim
