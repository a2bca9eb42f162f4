/* The robot-control library's C interface: the functions the tool calls, with their ABI.
 * Any library built against this header can be loaded by SharedRobotLibrary; RobotLibFunctions.h
 * lists the same functions for the classes that are written from one list.
 *
 * Records are little-endian byte blocks; texts in them are NUL-terminated UTF-16LE. */
#ifndef KESTOVA_LOADER_ROBOTLIB_H_
#define KESTOVA_LOADER_ROBOTLIB_H_

#include <stdint.h>

#if defined(_WIN32) && !defined(_WIN64)
#define ROBOTLIB_CALL __stdcall
#else
#define ROBOTLIB_CALL
#endif

/* A library that names its exports in a module-definition file of its own defines it empty. */
#ifndef ROBOTLIB_EXPORT
#if defined(_WIN32)
#define ROBOTLIB_EXPORT __declspec(dllexport)
#else
#define ROBOTLIB_EXPORT __attribute__((visibility("default")))
#endif
#endif

#ifdef __cplusplus
extern "C" {
typedef char16_t RobotLibChar; /* UTF-16 code unit; the same 16 bits as uint16_t */
#else
typedef uint16_t RobotLibChar; /* UTF-16 code unit */
#endif

typedef uint32_t RobotLibResult; /* 0 success, otherwise an error code */
typedef uint32_t RobotLibHandle; /* opaque robot or drive handle */

enum {
  ROBOTLIB_ROBOT_INFO_SIZE = 320,
  ROBOTLIB_DRIVE_INFO_SIZE = 440,
  ROBOTLIB_STATUS_WORDS = 6,
  ROBOTLIB_ERROR_TEXT_CHARS = 256
};

RobotLibResult ROBOTLIB_CALL RobotLib_Initialize(void);
RobotLibResult ROBOTLIB_CALL RobotLib_SetupDebugging(const RobotLibChar* debug_log_path,
                                                     uint32_t level,
                                                     const RobotLibChar* trace_log_path);
RobotLibResult ROBOTLIB_CALL RobotLib_EnumRobots(RobotLibHandle* robots, uint32_t* count);
RobotLibResult ROBOTLIB_CALL RobotLib_GetRobotInfo(RobotLibHandle robot, void* info);
RobotLibResult ROBOTLIB_CALL RobotLib_EnumDrives(RobotLibHandle robot, RobotLibHandle* drives,
                                                 uint32_t* count);
RobotLibResult ROBOTLIB_CALL RobotLib_GetDriveInfo(RobotLibHandle drive, void* info);
RobotLibResult ROBOTLIB_CALL RobotLib_GetRobotStatus(RobotLibHandle robot, uint32_t* status);
RobotLibResult ROBOTLIB_CALL RobotLib_SystemAction(RobotLibHandle robot, uint32_t action);
RobotLibResult ROBOTLIB_CALL RobotLib_GetErrorString(RobotLibHandle robot, uint32_t code,
                                                     RobotLibChar* buffer, uint32_t length,
                                                     uint32_t flags);
RobotLibResult ROBOTLIB_CALL RobotLib_OpenCloseDrive(RobotLibHandle drive, uint32_t mode);
RobotLibResult ROBOTLIB_CALL RobotLib_SetRoboticDrive(RobotLibHandle robot, RobotLibHandle drive,
                                                      uint32_t flags, uint32_t position);
RobotLibResult ROBOTLIB_CALL RobotLib_Destroy(void);

#ifdef __cplusplus
}
#endif

#endif /* KESTOVA_LOADER_ROBOTLIB_H_ */
