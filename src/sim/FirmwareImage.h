#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace kestova::sim {

// The version a firmware file carries, in the form of our own that the virtual loader reads: a
// line "KESTOVA-FIRMWARE-VERSION: <version>" that starts within the file's first 4096 bytes.
// The version is the rest of that line, blanks trimmed, at most 40 printable ASCII characters.
// None when the file has no such line; the loader then keeps its version.
inline constexpr std::size_t kFirmwareVersionSearchBytes = 4096;
inline constexpr char kFirmwareVersionTag[] = "KESTOVA-FIRMWARE-VERSION:";

std::optional<std::wstring> FirmwareVersionIn(std::span<const std::uint8_t> image);

}  // namespace kestova::sim
