/*
 * Sits between the code under test and a robot library, handing arguments and results through
 * unchanged, so the caller sees the same behaviour as without it. Tray moves and robotic
 * assignments are first added to one shared list, which therefore keeps their order relative to
 * each other. A test reads that list after the dialog has acted.
 */
#pragma once

#include <string>
#include <vector>

#include "loader/RobotLibrary.h"

namespace kestova::testing {

// Passes every call on to another robot library and records the ones the dialogs make on their
// own (tray moves and robotic assignments), with their arguments.
class RecordingRobotLibrary final : public RobotLibrary {
 public:
  // The handle is the drive's in both kinds of entry. The value is the mode for OpenCloseDrive and
  // the position for SetRoboticDrive.
  struct Call {
    std::string function;
    std::uint32_t handle;
    std::uint32_t value;
  };

  explicit RecordingRobotLibrary(RobotLibrary& inner) : inner_(inner) {}
  std::vector<Call> calls;

  RobotLibResult Initialize() override { return inner_.Initialize(); }
  RobotLibResult SetupDebugging(const RobotLibChar* debug, std::uint32_t level,
                                const RobotLibChar* trace) override {
    return inner_.SetupDebugging(debug, level, trace);
  }
  RobotLibResult EnumRobots(RobotLibHandle* robots, std::uint32_t* count) override {
    return inner_.EnumRobots(robots, count);
  }
  RobotLibResult GetRobotInfo(RobotLibHandle robot, void* info) override {
    return inner_.GetRobotInfo(robot, info);
  }
  RobotLibResult EnumDrives(RobotLibHandle robot, RobotLibHandle* drives,
                            std::uint32_t* count) override {
    return inner_.EnumDrives(robot, drives, count);
  }
  RobotLibResult GetDriveInfo(RobotLibHandle drive, void* info) override {
    return inner_.GetDriveInfo(drive, info);
  }
  RobotLibResult GetRobotStatus(RobotLibHandle robot, std::uint32_t* status) override {
    return inner_.GetRobotStatus(robot, status);
  }
  RobotLibResult SystemAction(RobotLibHandle robot, std::uint32_t action) override {
    return inner_.SystemAction(robot, action);
  }
  RobotLibResult GetErrorString(RobotLibHandle robot, std::uint32_t code, RobotLibChar* buffer,
                                std::uint32_t length, std::uint32_t flags) override {
    return inner_.GetErrorString(robot, code, buffer, length, flags);
  }
  RobotLibResult OpenCloseDrive(RobotLibHandle drive, std::uint32_t mode) override {
    // Noted before the call goes on, so a call that fails is in the list too.
    calls.push_back({"OpenCloseDrive", drive, mode});
    return inner_.OpenCloseDrive(drive, mode);
  }
  RobotLibResult SetRoboticDrive(RobotLibHandle robot, RobotLibHandle drive, std::uint32_t flags,
                                 std::uint32_t position) override {
    // The robot handle and the flags are passed on but not recorded.
    calls.push_back({"SetRoboticDrive", drive, position});
    return inner_.SetRoboticDrive(robot, drive, flags, position);
  }
  RobotLibResult Destroy() override { return inner_.Destroy(); }

 private:
  // Not owned: the wrapped library must outlive this object.
  RobotLibrary& inner_;
};

}  // namespace kestova::testing
