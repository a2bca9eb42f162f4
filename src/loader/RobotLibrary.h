#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "loader/RobotLib.h"
#include "loader/RobotLibFunctions.h"

namespace kestova {

// Layout of the library's records, as far as the tool reads them.
inline constexpr std::size_t kRobotInfoSize = ROBOTLIB_ROBOT_INFO_SIZE;
inline constexpr std::size_t kDriveInfoSize = ROBOTLIB_DRIVE_INFO_SIZE;
inline constexpr std::size_t kRobotStatusWords = ROBOTLIB_STATUS_WORDS;
inline constexpr std::size_t kLibraryTextChars = ROBOTLIB_ERROR_TEXT_CHARS;

inline constexpr std::size_t kRobotInfoModelNameOffset = 4;
inline constexpr std::size_t kRobotInfoFirmwareVersionOffset = 228;
inline constexpr std::size_t kDriveInfoNameOffset = 4;
inline constexpr std::size_t kDriveInfoRoboticPositionOffset = 436;

using RobotInfoRecord = std::array<std::uint8_t, kRobotInfoSize>;
using DriveInfoRecord = std::array<std::uint8_t, kDriveInfoSize>;
using RobotStatusRecord = std::array<std::uint32_t, kRobotStatusWords>;

// The handles the tool makes room for when it asks RobotLib_EnumRobots for the attached loaders.
inline constexpr std::uint32_t kRobotTableSize = 10;

// System actions and their codes.
inline constexpr std::uint32_t kActionAlignPrinthead = 1;
inline constexpr std::uint32_t kActionReinitDrives = 8;
inline constexpr std::uint32_t kActionCleanPrinthead = 512;

// Robot status, word 0.
inline constexpr std::uint32_t kRobotStateReady = 0;
inline constexpr std::uint32_t kRobotStateBusy = 1;

// RobotLib_OpenCloseDrive modes.
inline constexpr std::uint32_t kDriveTrayOpen = 0;
inline constexpr std::uint32_t kDriveTrayClose = 1;

// The robot library seam: the functions of RobotLib.h (the list in RobotLibFunctions.h) as
// virtual members, one to one, with the C declaration's parameters. Pointers follow the C
// interface: the caller owns every buffer and its size is as documented there. Its members are made
// from the function list (KESTOVA_ROBOTLIB_FUNCTIONS in loader/RobotLibFunctions.h), one a
// function: grep the list for a member's name.
class RobotLibrary {
 public:
  virtual ~RobotLibrary() = default;

#define KESTOVA_ROBOTLIB_MEMBER(name, argument_bytes, parameters, arguments, kinds) \
  virtual RobotLibResult name parameters = 0;
  KESTOVA_ROBOTLIB_FUNCTIONS(KESTOVA_ROBOTLIB_MEMBER)
#undef KESTOVA_ROBOTLIB_MEMBER
};

}  // namespace kestova
