/*
 * Passes every robot library call through the worker's Run, which executes a lambda around the
 * same call on the inner library. The arguments go on unchecked and unchanged, and whatever Run
 * returns is the caller's result. Beside the lambda goes a pair: the function's name and a flag
 * that is true for Destroy alone. A new method needs both, with the flag chosen by whether the
 * call gives something up.
 */
#include "app/WorkerRobotLibrary.h"

namespace kestova {

RobotLibResult WorkerRobotLibrary::Initialize() {
  return worker_.Run([&] { return inner_.Initialize(); }, {L"RobotLib_Initialize", false});
}

RobotLibResult WorkerRobotLibrary::SetupDebugging(const RobotLibChar* debug_log_path,
                                                  std::uint32_t level,
                                                  const RobotLibChar* trace_log_path) {
  // The lambda captures by reference and copies no text, so both path strings must stay valid and
  // unchanged until Run returns.
  return worker_.Run([&] { return inner_.SetupDebugging(debug_log_path, level, trace_log_path); },
                     {L"RobotLib_SetupDebugging", false});
}

RobotLibResult WorkerRobotLibrary::EnumRobots(RobotLibHandle* robots, std::uint32_t* count) {
  // The inner library fills the handle array and the count through the caller's own pointers, from
  // the worker. Another thread must not touch them before Run is back.
  return worker_.Run([&] { return inner_.EnumRobots(robots, count); },
                     {L"RobotLib_EnumRobots", false});
}

RobotLibResult WorkerRobotLibrary::GetRobotInfo(RobotLibHandle robot, void* info) {
  // The untyped pointer goes on as it is: the caller must supply the structure that the inner
  // library expects, as nothing here can check its type or size.
  return worker_.Run([&] { return inner_.GetRobotInfo(robot, info); },
                     {L"RobotLib_GetRobotInfo", false});
}

RobotLibResult WorkerRobotLibrary::EnumDrives(RobotLibHandle robot, RobotLibHandle* drives,
                                              std::uint32_t* count) {
  return worker_.Run([&] { return inner_.EnumDrives(robot, drives, count); },
                     {L"RobotLib_EnumDrives", false});
}

RobotLibResult WorkerRobotLibrary::GetDriveInfo(RobotLibHandle drive, void* info) {
  return worker_.Run([&] { return inner_.GetDriveInfo(drive, info); },
                     {L"RobotLib_GetDriveInfo", false});
}

RobotLibResult WorkerRobotLibrary::GetRobotStatus(RobotLibHandle robot, std::uint32_t* status) {
  return worker_.Run([&] { return inner_.GetRobotStatus(robot, status); },
                     {L"RobotLib_GetRobotStatus", false});
}

RobotLibResult WorkerRobotLibrary::SystemAction(RobotLibHandle robot, std::uint32_t action) {
  return worker_.Run([&] { return inner_.SystemAction(robot, action); },
                     {L"RobotLib_SystemAction", false});
}

RobotLibResult WorkerRobotLibrary::GetErrorString(RobotLibHandle robot, std::uint32_t code,
                                                  RobotLibChar* buffer, std::uint32_t length,
                                                  std::uint32_t flags) {
  // The buffer and its length travel together without a check here, so the length must match the
  // buffer really passed.
  return worker_.Run([&] { return inner_.GetErrorString(robot, code, buffer, length, flags); },
                     {L"RobotLib_GetErrorString", false});
}

RobotLibResult WorkerRobotLibrary::OpenCloseDrive(RobotLibHandle drive, std::uint32_t mode) {
  return worker_.Run([&] { return inner_.OpenCloseDrive(drive, mode); },
                     {L"RobotLib_OpenCloseDrive", false});
}

RobotLibResult WorkerRobotLibrary::SetRoboticDrive(RobotLibHandle robot, RobotLibHandle drive,
                                                   std::uint32_t flags, std::uint32_t position) {
  return worker_.Run([&] { return inner_.SetRoboticDrive(robot, drive, flags, position); },
                     {L"RobotLib_SetRoboticDrive", false});
}

RobotLibResult WorkerRobotLibrary::Destroy() {
  // The true flag marks this as a releasing call; with false it would be treated like the ordinary
  // calls above.
  return worker_.Run([&] { return inner_.Destroy(); }, {L"RobotLib_Destroy", true});
}

}  // namespace kestova
