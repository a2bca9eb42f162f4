#pragma once

#include "app/LoaderWorker.h"
#include "loader/RobotLibrary.h"

namespace kestova {

// The robot library with every call made on the loader's worker. The caller's buffers stay its
// own: it waits until the call has returned. Each call goes by its function's name, so that one
// that does not answer can be named; RobotLib_Destroy runs even once the program ends.
class WorkerRobotLibrary final : public RobotLibrary {
 public:
  WorkerRobotLibrary(RobotLibrary& inner, LoaderWorker& worker) : inner_(inner), worker_(worker) {}

  RobotLibResult Initialize() override;
  RobotLibResult SetupDebugging(const RobotLibChar* debug_log_path, std::uint32_t level,
                                const RobotLibChar* trace_log_path) override;
  RobotLibResult EnumRobots(RobotLibHandle* robots, std::uint32_t* count) override;
  RobotLibResult GetRobotInfo(RobotLibHandle robot, void* info) override;
  RobotLibResult EnumDrives(RobotLibHandle robot, RobotLibHandle* drives,
                            std::uint32_t* count) override;
  RobotLibResult GetDriveInfo(RobotLibHandle drive, void* info) override;
  RobotLibResult GetRobotStatus(RobotLibHandle robot, std::uint32_t* status) override;
  RobotLibResult SystemAction(RobotLibHandle robot, std::uint32_t action) override;
  RobotLibResult GetErrorString(RobotLibHandle robot, std::uint32_t code, RobotLibChar* buffer,
                                std::uint32_t length, std::uint32_t flags) override;
  RobotLibResult OpenCloseDrive(RobotLibHandle drive, std::uint32_t mode) override;
  RobotLibResult SetRoboticDrive(RobotLibHandle robot, RobotLibHandle drive, std::uint32_t flags,
                                 std::uint32_t position) override;
  RobotLibResult Destroy() override;

  RobotLibrary& Inner() const { return inner_; }

 private:
  RobotLibrary& inner_;
  LoaderWorker& worker_;
};

}  // namespace kestova
