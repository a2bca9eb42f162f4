#pragma once

#include "loader/RobotLibrary.h"

namespace kestova {

// Where the robot library stands when none is loaded (the direct link). A loader on the direct
// link never calls it; should a call slip through all the same, it does nothing, lists no robot
// and answers every call with kNoRobotLibraryResult, whose text says that the maker's library is
// needed.
class NoRobotLibrary final : public RobotLibrary {
 public:
  // Outside the loader's error codes (one byte) and the library's (500 and up, a few hundred).
  static constexpr RobotLibResult kNoRobotLibraryResult = 0x4B000001u;

  RobotLibResult Initialize() override { return kNoRobotLibraryResult; }
  RobotLibResult SetupDebugging(const RobotLibChar*, std::uint32_t, const RobotLibChar*) override {
    return kNoRobotLibraryResult;
  }
  RobotLibResult EnumRobots(RobotLibHandle* robots, std::uint32_t* count) override;
  RobotLibResult GetRobotInfo(RobotLibHandle, void*) override { return kNoRobotLibraryResult; }
  RobotLibResult EnumDrives(RobotLibHandle, RobotLibHandle*, std::uint32_t* count) override;
  RobotLibResult GetDriveInfo(RobotLibHandle, void*) override { return kNoRobotLibraryResult; }
  RobotLibResult GetRobotStatus(RobotLibHandle, std::uint32_t*) override {
    return kNoRobotLibraryResult;
  }
  RobotLibResult SystemAction(RobotLibHandle, std::uint32_t) override {
    return kNoRobotLibraryResult;
  }
  RobotLibResult GetErrorString(RobotLibHandle robot, std::uint32_t code, RobotLibChar* buffer,
                                std::uint32_t length, std::uint32_t flags) override;
  RobotLibResult OpenCloseDrive(RobotLibHandle, std::uint32_t) override {
    return kNoRobotLibraryResult;
  }
  RobotLibResult SetRoboticDrive(RobotLibHandle, RobotLibHandle, std::uint32_t,
                                 std::uint32_t) override {
    return kNoRobotLibraryResult;
  }
  RobotLibResult Destroy() override { return kNoRobotLibraryResult; }
};

}  // namespace kestova
