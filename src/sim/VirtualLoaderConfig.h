#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kestova::sim {

// A recorder drive the robot library lists. The low 16 bits of its handle are `letter`, which may
// be lower case (some library versions report it so).
struct VirtualDrive {
  wchar_t letter = L'E';
  std::wstring name;
  std::uint32_t robotic_position = 0;  // 0 top (or the only place), 1 bottom
};

// How the virtual loader is set up before it starts. Every field has the value a loader fresh
// from the box would show.
struct VirtualLoaderConfig {
  int robot_count = 1;               // robots the library lists: 0, 1 or 2
  std::vector<VirtualDrive> drives;  // empty: the model's own drives, one at each robotic place
  std::wstring serial = L"KV00A1234567";
  std::optional<std::uint32_t> port_number = 1;  // recorded port number of the device
  std::wstring firmware_version;                 // empty: the model's factory version
  int right_bin_discs = 5;
  int left_bin_discs = 5;  // ignored on a model without a left bin
};

}  // namespace kestova::sim
