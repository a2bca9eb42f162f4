#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "loader/RobotLib.h"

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

// The robot library seam: the twelve functions of RobotLib.h as virtual members, one to one.
// Pointers follow the C interface: the caller owns every buffer and its size is as documented
// there.
class RobotLibrary {
 public:
  virtual ~RobotLibrary() = default;

  virtual RobotLibResult Initialize() = 0;
  virtual RobotLibResult SetupDebugging(const RobotLibChar* debug_log_path, std::uint32_t level,
                                        const RobotLibChar* trace_log_path) = 0;
  virtual RobotLibResult EnumRobots(RobotLibHandle* robots, std::uint32_t* count) = 0;
  virtual RobotLibResult GetRobotInfo(RobotLibHandle robot, void* info) = 0;
  virtual RobotLibResult EnumDrives(RobotLibHandle robot, RobotLibHandle* drives,
                                    std::uint32_t* count) = 0;
  virtual RobotLibResult GetDriveInfo(RobotLibHandle drive, void* info) = 0;
  virtual RobotLibResult GetRobotStatus(RobotLibHandle robot, std::uint32_t* status) = 0;
  virtual RobotLibResult SystemAction(RobotLibHandle robot, std::uint32_t action) = 0;
  virtual RobotLibResult GetErrorString(RobotLibHandle robot, std::uint32_t code,
                                        RobotLibChar* buffer, std::uint32_t length,
                                        std::uint32_t flags) = 0;
  virtual RobotLibResult OpenCloseDrive(RobotLibHandle drive, std::uint32_t mode) = 0;
  virtual RobotLibResult SetRoboticDrive(RobotLibHandle robot, RobotLibHandle drive,
                                         std::uint32_t flags, std::uint32_t position) = 0;
  virtual RobotLibResult Destroy() = 0;
};

}  // namespace kestova
