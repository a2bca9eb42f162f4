#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "models/LoaderProfile.h"
#include "models/LoaderTypes.h"
#include "sim/VirtualLoaderConfig.h"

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

// Everything that tells the two models apart, as data, so that one mechanical model serves both.
struct ModelProfile {
  LoaderModel model;
  const wchar_t* default_firmware;  // version of a loader fresh from the factory
  // What the tool knows of the model: packet layout, positions, set-parameter frame, left bin,
  // disc calibration at one place; and through it the model's table (tool.facts): the robot
  // information record's model name, the library's registry key, the device path's vid/pid part.
  const LoaderProfile& tool;
  std::uint32_t robotic_places;  // 2 (top, bottom) or 1
  std::span<const ParameterSlot> parameters;
};

const ModelProfile& ProfileOf(LoaderModel model);

// The parameter slot with this number, or none when the model has no such parameter.
const ParameterSlot* FindParameter(const ModelProfile& profile, std::uint8_t number);

// The loader's device-interface path: \\?\usb#<device text>#<serial>#{class guid}.
std::wstring DeviceInterfacePath(const ModelProfile& profile, const std::wstring& serial);

}  // namespace kestova::sim
