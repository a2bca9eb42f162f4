/*
 * Adds tracing to a RobotLibrary behind the same interface, so callers need not know whether their
 * calls are traced. Each override forwards to the wrapped library and passes the outcome through
 * the private Log on its way back; no state is kept between calls.
 */
#pragma once

#include "binding/TraceLog.h"
#include "loader/RobotLibrary.h"

namespace kestova {

// Passes every call on to the real robot library and writes it, with its result, to the trace.
class TracingRobotLibrary final : public RobotLibrary {
 public:
  TracingRobotLibrary(RobotLibrary& inner, TraceLog& log) : inner_(inner), log_(log) {}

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

 private:
  // Takes the call already rendered with its arguments but without the RobotLib_ prefix, and gives
  // `result` back.
  RobotLibResult Log(const std::string& call, RobotLibResult result);

  // Neither this object nor the trace is owned; both must outlive the decorator, as every call
  // uses them.
  RobotLibrary& inner_;
  TraceLog& log_;
};

}  // namespace kestova
