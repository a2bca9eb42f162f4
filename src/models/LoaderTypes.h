#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace kestova {

// The positions whose offsets are calibrated.
enum LoaderPosition : int {
  RightBin = 0,
  LeftBin = 1,
  Printer = 2,
  Recorder = 3,
  PickDepth = 4,
};

// The place whose disc CalibrateDiscHeightAt calibrates (scoped: its Printer is not the position).
enum class DiscHeightLocation : std::uint8_t {
  TopDrive = 0,
  BottomDrive = 1,
  Printer = 2,
};

// Opcodes of the loader's direct command interface.
// The set-parameter command of each model is in its profile (models/LoaderProfile.h).
namespace opcode {
inline constexpr std::uint8_t kClearError = 9;
inline constexpr std::uint8_t kCalibrateDiscHeight = 10;
inline constexpr std::uint8_t kRestoreFactoryOffsets = 11;
inline constexpr std::uint8_t kCalibrateDiscHeightAt = 12;
inline constexpr std::uint8_t kMoveToLeftBin = 141;
inline constexpr std::uint8_t kMoveToPrinter = 142;
inline constexpr std::uint8_t kMoveToRecorder = 143;
inline constexpr std::uint8_t kMoveToRightBin = 144;
inline constexpr std::uint8_t kPickOrDrop = 146;
inline constexpr std::uint8_t kOpenPrinterTray = 147;
inline constexpr std::uint8_t kClosePrinterTray = 148;
inline constexpr std::uint8_t kHover = 155;
// Commands whose reply must echo the opcode.
inline constexpr std::uint8_t kEchoFirst = 128;
inline constexpr std::uint8_t kEchoLast = 170;
}  // namespace opcode

// One command: 27, 4, opcode, four parameters, and the sum of bytes 0 to 6 modulo 256.
inline constexpr std::size_t kCommandFrameSize = 8;
using CommandFrame = std::array<std::uint8_t, kCommandFrameSize>;

CommandFrame BuildCommandFrame(std::uint8_t opcode, std::uint8_t p1 = 0, std::uint8_t p2 = 0,
                               std::uint8_t p3 = 0, std::uint8_t p4 = 0);

// Status packets: start byte 1, end byte 4, and before the end byte the sum of bytes 1 to N-3
// modulo 256. Each model's length and layout are in its profile.
inline constexpr std::uint8_t kPacketStart = 1;
inline constexpr std::uint8_t kPacketEnd = 4;

bool IsValidStatusPacket(std::span<const std::uint8_t> packet);
// The checksum a packet of this length must carry at byte N-2.
std::uint8_t StatusPacketChecksum(std::span<const std::uint8_t> packet);

// The loader's error code for a pick over an input bin that holds no disc.
inline constexpr int kInputBinEmptyCode = 10;

// State letters of the status packets.
inline constexpr std::uint8_t kStateIdle = 'I';
inline constexpr std::uint8_t kStateCleared = 'C';
inline constexpr std::uint8_t kPickerHoldsDisc = 'O';

// Byte layout of a model's status packets: their length and where the bytes the tool reads lie.
struct PacketLayout {
  std::size_t size;
  std::size_t state;
  std::size_t error;
  std::size_t echo;
  std::size_t picker;
};

}  // namespace kestova
