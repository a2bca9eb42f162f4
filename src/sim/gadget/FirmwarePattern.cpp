#include "sim/gadget/FirmwarePattern.h"

namespace kestova::sim::gadget {

std::uint8_t FirmwarePatternByte(std::uint64_t index) {
  // Low bits of a multiplicative hash: neighbouring indices differ, and no block repeats within
  // any file the rig sends.
  const std::uint64_t mixed = (index + 1) * 0x9E3779B97F4A7C15ull;
  return static_cast<std::uint8_t>(mixed >> 56);
}

void FirmwarePatternCheck::Take(std::span<const std::uint8_t> bytes) {
  for (std::uint8_t byte : bytes) {
    if (!first_mismatch_ &&
        (received_ >= expected_size_ || byte != FirmwarePatternByte(received_))) {
      first_mismatch_ = received_;
    }
    ++received_;
  }
}

std::string FirmwarePatternCheck::Summary() const {
  std::string line =
      "received " + std::to_string(received_) + " of " + std::to_string(expected_size_) + " bytes";
  if (first_mismatch_) {
    line += ", first wrong byte at offset " + std::to_string(*first_mismatch_);
  } else if (received_ != expected_size_) {
    line += ", every byte received was right";
  } else {
    line += ", every byte right";
  }
  return line;
}

}  // namespace kestova::sim::gadget
