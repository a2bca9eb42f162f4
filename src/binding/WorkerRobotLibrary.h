/*
 * Moves robot-library calls from the calling thread to the loader's worker and brings each result
 * back. Every override hands OnWorker a member function, a description of the call and its own
 * arguments; OnWorker runs the function on the wrapped object while the caller waits. The function
 * is reached through the RobotLibrary interface, so the wrapped object can itself be a decorator.
 */
#pragma once

#include "binding/WorkerDecorator.h"
#include "loader/RobotLibrary.h"

namespace kestova {

// The robot library with every call made on the loader's worker. Each call goes by its function's
// name, so that one that does not answer can be named; RobotLib_Destroy runs even once the program
// ends.
class WorkerRobotLibrary final : public WorkerDecorator<RobotLibrary> {
 public:
  using WorkerDecorator::WorkerDecorator;

  // The template argument picks the function and the string only names it. Nothing checks that the
  // two agree, so they have to be changed together.
  RobotLibResult Initialize() override {
    return OnWorker<&RobotLibrary::Initialize>({L"RobotLib_Initialize"});
  }
  RobotLibResult SetupDebugging(const RobotLibChar* debug_log_path, std::uint32_t level,
                                const RobotLibChar* trace_log_path) override {
    return OnWorker<&RobotLibrary::SetupDebugging>({L"RobotLib_SetupDebugging"}, debug_log_path,
                                                   level, trace_log_path);
  }
  RobotLibResult EnumRobots(RobotLibHandle* robots, std::uint32_t* count) override {
    // `robots` and `count` are passed as plain pointers and used on the worker thread, directly in
    // the caller's memory. That works because this method does not return before the worker has
    // finished.
    return OnWorker<&RobotLibrary::EnumRobots>({L"RobotLib_EnumRobots"}, robots, count);
  }
  RobotLibResult GetRobotInfo(RobotLibHandle robot, void* info) override {
    return OnWorker<&RobotLibrary::GetRobotInfo>({L"RobotLib_GetRobotInfo"}, robot, info);
  }
  RobotLibResult EnumDrives(RobotLibHandle robot, RobotLibHandle* drives,
                            std::uint32_t* count) override {
    return OnWorker<&RobotLibrary::EnumDrives>({L"RobotLib_EnumDrives"}, robot, drives, count);
  }
  RobotLibResult GetDriveInfo(RobotLibHandle drive, void* info) override {
    return OnWorker<&RobotLibrary::GetDriveInfo>({L"RobotLib_GetDriveInfo"}, drive, info);
  }
  RobotLibResult GetRobotStatus(RobotLibHandle robot, std::uint32_t* status) override {
    return OnWorker<&RobotLibrary::GetRobotStatus>({L"RobotLib_GetRobotStatus"}, robot, status);
  }
  RobotLibResult SystemAction(RobotLibHandle robot, std::uint32_t action) override {
    return OnWorker<&RobotLibrary::SystemAction>({L"RobotLib_SystemAction"}, robot, action);
  }
  RobotLibResult GetErrorString(RobotLibHandle robot, std::uint32_t code, RobotLibChar* buffer,
                                std::uint32_t length, std::uint32_t flags) override {
    return OnWorker<&RobotLibrary::GetErrorString>({L"RobotLib_GetErrorString"}, robot, code,
                                                   buffer, length, flags);
  }
  RobotLibResult OpenCloseDrive(RobotLibHandle drive, std::uint32_t mode) override {
    return OnWorker<&RobotLibrary::OpenCloseDrive>({L"RobotLib_OpenCloseDrive"}, drive, mode);
  }
  RobotLibResult SetRoboticDrive(RobotLibHandle robot, RobotLibHandle drive, std::uint32_t flags,
                                 std::uint32_t position) override {
    return OnWorker<&RobotLibrary::SetRoboticDrive>({L"RobotLib_SetRoboticDrive"}, robot, drive,
                                                    flags, position);
  }
  RobotLibResult Destroy() override {
    // `releases` is set for this call alone; without it, the call that lets the library go would
    // be treated like the others once the program is ending.
    return OnWorker<&RobotLibrary::Destroy>({L"RobotLib_Destroy", /*releases=*/true});
  }
};

}  // namespace kestova
