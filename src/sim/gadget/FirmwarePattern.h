#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace kestova::sim::gadget {

// The content of the rig's firmware files: byte i is a function of i alone, without a short
// period, so that a dropped, repeated or moved block shows as a mismatch at its first byte.
std::uint8_t FirmwarePatternByte(std::uint64_t index);

// Follows a firmware transfer byte by byte against the pattern of a file of `expected_size` bytes.
class FirmwarePatternCheck {
 public:
  explicit FirmwarePatternCheck(std::uint64_t expected_size) : expected_size_(expected_size) {}

  void Take(std::span<const std::uint8_t> bytes);

  std::uint64_t received() const { return received_; }
  // True when exactly the expected bytes arrived, each in its place.
  bool Complete() const { return received_ == expected_size_ && !first_mismatch_; }
  // One line for the rig's log: the count, and what was wrong if anything.
  std::string Summary() const;

 private:
  std::uint64_t expected_size_;
  std::uint64_t received_ = 0;
  std::optional<std::uint64_t> first_mismatch_;
};

}  // namespace kestova::sim::gadget
