#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "models/LoaderProfile.h"
#include "models/LoaderTypes.h"
#include "usb/LoaderModels.h"

namespace kestova::sim {

// One calibration parameter of a model: its number in the set-parameter command, the status byte
// that reports it, whether the tool reads that byte as signed, and the value it leaves the factory
// with (stored as the raw byte the status packet carries).
struct ParameterSlot {
  std::uint8_t number;
  std::size_t status_byte;
  bool is_signed;
  std::uint8_t factory_value;
};

// A drive a loader comes from the box with: its letter, its name and its robotic place.
struct FactoryDrive {
  wchar_t letter;
  const wchar_t* name;
  std::uint32_t robotic_position;
};

// Everything that tells the models apart, as data, so that one mechanical model serves them all:
// one profile per model (ModelProfile.cpp, checked against the model table there).
struct ModelProfile {
  // What the tool knows of the model: packet layout, positions, set-parameter frame, left bin,
  // disc calibration at one place; and through it the model's entry (tool.model): the robot
  // information record's model name, the library's registry key, the device path's prefix, the
  // robotic drive places.
  const LoaderProfile& tool;
  const wchar_t* default_firmware;  // version of a loader fresh from the factory
  std::span<const ParameterSlot> parameters;
  // The drives of a loader fresh from the box, one at each robotic place.
  std::span<const FactoryDrive> default_drives;

  constexpr const LoaderModel& model() const { return *tool.model; }
};

const ModelProfile& ModelProfileOf(const LoaderModel& model);

// The parameter slot with this number, or none when the model has no such parameter.
const ParameterSlot* FindParameter(const ModelProfile& profile, std::uint8_t number);

// The loader's device-interface path: \\?\usb#<device text>#<serial>#{class guid}.
std::wstring DeviceInterfacePath(const ModelProfile& profile, const std::wstring& serial);

}  // namespace kestova::sim
