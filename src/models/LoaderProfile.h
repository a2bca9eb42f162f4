#pragma once

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "models/LoaderTypes.h"
#include "usb/LoaderModels.h"

namespace kestova {

// One calibrated position of a model: its number in the set-parameter frame, the status byte that
// reports it, whether that byte reads as signed, and the command that moves the picker there (none
// for the pick depth, which is tried out over the right bin).
struct PositionSlot {
  std::uint8_t parameter;
  std::size_t status_byte;
  bool is_signed;
  std::optional<std::uint8_t> move_opcode;
};

// How the set-parameter frame carries its value after the parameter number.
enum class SetParameterShape {
  kCountedValue,  // a count of value bytes (always one), then the value
  kBareValue,     // the value alone
};

// The count byte of a counted set-parameter frame: one value byte follows.
inline constexpr std::uint8_t kOneValueByte = 1;

inline constexpr std::size_t kPositionCount = 5;

// Everything the tool's side of the direct link needs to tell the models apart: one profile per
// model, in kLoaderProfiles.
struct LoaderProfile {
  // The model's entry: its USB IDs and names.
  const LoaderModel* model;
  PacketLayout layout;
  // Indexed by LoaderPosition; none for a position the model does not have.
  std::array<std::optional<PositionSlot>, kPositionCount> positions;
  // The state letters that mean the loader takes a command.
  std::string_view ready_states;
  // How long the loader needs to store a calibration parameter before it takes a move.
  std::chrono::milliseconds parameter_store_pause;
  std::uint8_t set_parameter_opcode;
  SetParameterShape set_parameter_shape;
  // Whether an error code once ready again means the command did not do its work.
  bool error_code_counts;
  // Disc calibration at one place (opcode 12).
  bool has_disc_height_at;
};

// Each model's set-parameter command and status packet.
namespace opcode {
inline constexpr std::uint8_t kSetParameter4200 = 0;
inline constexpr std::uint8_t kSetParameterSe3 = 8;
}  // namespace opcode
inline constexpr std::size_t k4200PacketSize = 144;
inline constexpr std::size_t kSe3PacketSize = 100;
inline constexpr PacketLayout k4200Layout{k4200PacketSize, 29, 30, 61, 65};
inline constexpr PacketLayout kSe3Layout{kSe3PacketSize, 50, 49, 48, 52};

inline constexpr LoaderProfile k4200Profile{
    &k4200Model,
    k4200Layout,
    {{
        PositionSlot{13, 76, true, opcode::kMoveToRightBin},
        PositionSlot{9, 72, true, opcode::kMoveToLeftBin},
        PositionSlot{12, 75, true, opcode::kMoveToPrinter},
        PositionSlot{10, 73, true, opcode::kMoveToRecorder},
        PositionSlot{16, 79, true, std::nullopt},
    }},
    "I",
    std::chrono::milliseconds{100},
    opcode::kSetParameter4200,
    SetParameterShape::kCountedValue,
    /*error_code_counts=*/true,
    /*has_disc_height_at=*/true,
};

// One input bin (the right bin), so no left bin position; it also reports a just-cleared error
// state as ready, takes longer to store a parameter, and keeps reporting an error code after
// commands that succeeded, so only the return to ready counts.
inline constexpr LoaderProfile kSe3Profile{
    &kSe3Model,
    kSe3Layout,
    {{
        PositionSlot{3, 56, true, opcode::kMoveToRightBin},
        std::nullopt,
        PositionSlot{2, 55, false, opcode::kMoveToPrinter},
        PositionSlot{1, 54, false, opcode::kMoveToRecorder},
        PositionSlot{6, 59, false, std::nullopt},
    }},
    "IC",
    std::chrono::milliseconds{500},
    opcode::kSetParameterSe3,
    SetParameterShape::kBareValue,
    /*error_code_counts=*/false,
    /*has_disc_height_at=*/false,
};

// Every model's profile, in the order of kLoaderModels.
inline constexpr std::array<const LoaderProfile*, kLoaderModels.size()> kLoaderProfiles = {
    &kSe3Profile, &k4200Profile};

// The profile of `model`.
constexpr const LoaderProfile& ProfileOf(const LoaderModel& model) {
  for (const LoaderProfile* profile : kLoaderProfiles) {
    if (profile->model == &model) return *profile;
  }
  return *kLoaderProfiles.front();
}

// Room for every model's packet; a layout's size says how much of it one exchange uses.
inline constexpr std::size_t kLargestPacketSize = [] {
  std::size_t largest = 0;
  for (const LoaderProfile* profile : kLoaderProfiles) {
    largest = std::max(largest, profile->layout.size);
  }
  return largest;
}();

// The slot of `position` (a LoaderPosition), or none when the model has no such position.
constexpr const PositionSlot* FindPosition(const LoaderProfile& profile, int position) {
  if (position < 0 || static_cast<std::size_t>(position) >= profile.positions.size()) {
    return nullptr;
  }
  const std::optional<PositionSlot>& slot = profile.positions[static_cast<std::size_t>(position)];
  return slot ? &*slot : nullptr;
}

constexpr bool HasLeftBin(const LoaderProfile& profile) {
  return FindPosition(profile, LeftBin) != nullptr;
}

// The protocol profile of the model that `model_name` names (ModelOfName).
constexpr const LoaderProfile& ProfileOfModelName(std::wstring_view model_name) {
  return ProfileOf(ModelOfName(model_name));
}

constexpr bool IsReadyState(const LoaderProfile& profile, std::uint8_t state) {
  return profile.ready_states.find(static_cast<char>(state)) != std::string_view::npos;
}

// Each model has exactly one profile, in the table's order, whose packet holds the bytes it reads
// and whose positions each have a status byte inside the packet.
constexpr bool ProfilesFollowTheModels() {
  for (std::size_t i = 0; i < kLoaderModels.size(); ++i) {
    const LoaderProfile& profile = *kLoaderProfiles[i];
    const PacketLayout& layout = profile.layout;
    if (profile.model != kLoaderModels[i] || layout.state >= layout.size ||
        layout.error >= layout.size || layout.echo >= layout.size || layout.picker >= layout.size ||
        !profile.positions[RightBin].has_value()) {
      return false;
    }
    for (const std::optional<PositionSlot>& slot : profile.positions) {
      if (slot && slot->status_byte >= layout.size) return false;
    }
  }
  return true;
}
static_assert(ProfilesFollowTheModels());

}  // namespace kestova
