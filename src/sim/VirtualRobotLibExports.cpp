// The robot library's C interface over one process-wide virtual loader, so that the tool (or any
// program) can load the virtual loader exactly as it loads the real library. The model comes from
// KESTOVA_VIRTUAL_MODEL ("4200", the default, or "se3"); KESTOVA_VIRTUAL_TRACE names a file for
// the trace. Time is real: busy periods pass while the caller pauses.
#include <cstdlib>
#include <string_view>

#include "loader/RobotLib.h"
#include "platform/Pauses.h"
#include "sim/VirtualLoader.h"

namespace {

using kestova::sim::LoaderModel;
using kestova::sim::VirtualLoader;

LoaderModel ModelFromEnvironment() {
  const char* model = std::getenv("KESTOVA_VIRTUAL_MODEL");
  if (model != nullptr && (std::string_view(model) == "se3" || std::string_view(model) == "SE3")) {
    return LoaderModel::kSe3;
  }
  return LoaderModel::k4200;
}

// Lives until the process ends: a program may call Destroy and then Initialize again, and the
// loader it talks to is still the same machine.
struct Instance {
  Instance() {
    if (const char* trace = std::getenv("KESTOVA_VIRTUAL_TRACE")) loader.StartTraceFile(trace);
  }
  kestova::SystemPauses pauses;
  VirtualLoader loader{ModelFromEnvironment(), pauses};
};

kestova::RobotLibrary& Library() {
  static Instance instance;
  return instance.loader.Library();
}

}  // namespace

extern "C" {

ROBOTLIB_EXPORT RobotLibResult ROBOTLIB_CALL RobotLib_Initialize(void) {
  return Library().Initialize();
}

ROBOTLIB_EXPORT RobotLibResult ROBOTLIB_CALL RobotLib_SetupDebugging(
    const RobotLibChar* debug_log_path, uint32_t level, const RobotLibChar* trace_log_path) {
  return Library().SetupDebugging(debug_log_path, level, trace_log_path);
}

ROBOTLIB_EXPORT RobotLibResult ROBOTLIB_CALL RobotLib_EnumRobots(RobotLibHandle* robots,
                                                                 uint32_t* count) {
  return Library().EnumRobots(robots, count);
}

ROBOTLIB_EXPORT RobotLibResult ROBOTLIB_CALL RobotLib_GetRobotInfo(RobotLibHandle robot,
                                                                   void* info) {
  return Library().GetRobotInfo(robot, info);
}

ROBOTLIB_EXPORT RobotLibResult ROBOTLIB_CALL RobotLib_EnumDrives(RobotLibHandle robot,
                                                                 RobotLibHandle* drives,
                                                                 uint32_t* count) {
  return Library().EnumDrives(robot, drives, count);
}

ROBOTLIB_EXPORT RobotLibResult ROBOTLIB_CALL RobotLib_GetDriveInfo(RobotLibHandle drive,
                                                                   void* info) {
  return Library().GetDriveInfo(drive, info);
}

ROBOTLIB_EXPORT RobotLibResult ROBOTLIB_CALL RobotLib_GetRobotStatus(RobotLibHandle robot,
                                                                     uint32_t* status) {
  return Library().GetRobotStatus(robot, status);
}

ROBOTLIB_EXPORT RobotLibResult ROBOTLIB_CALL RobotLib_SystemAction(RobotLibHandle robot,
                                                                   uint32_t action) {
  return Library().SystemAction(robot, action);
}

ROBOTLIB_EXPORT RobotLibResult ROBOTLIB_CALL RobotLib_GetErrorString(
    RobotLibHandle robot, uint32_t code, RobotLibChar* buffer, uint32_t length, uint32_t flags) {
  return Library().GetErrorString(robot, code, buffer, length, flags);
}

ROBOTLIB_EXPORT RobotLibResult ROBOTLIB_CALL RobotLib_OpenCloseDrive(RobotLibHandle drive,
                                                                     uint32_t mode) {
  return Library().OpenCloseDrive(drive, mode);
}

ROBOTLIB_EXPORT RobotLibResult ROBOTLIB_CALL RobotLib_SetRoboticDrive(RobotLibHandle robot,
                                                                      RobotLibHandle drive,
                                                                      uint32_t flags,
                                                                      uint32_t position) {
  return Library().SetRoboticDrive(robot, drive, flags, position);
}

ROBOTLIB_EXPORT RobotLibResult ROBOTLIB_CALL RobotLib_Destroy(void) { return Library().Destroy(); }

}  // extern "C"
