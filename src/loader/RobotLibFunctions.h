#pragma once

#include <stddef.h>
#include <stdint.h>

#include <type_traits>

#include "loader/RobotLib.h"

// The robot library's functions, one line each in the order of RobotLib.h: the one list from which
// the seam (RobotLibrary), the binding's symbol table (SharedRobotLibrary) and the classes that
// only pass a call on or refuse it are written. A new function of RobotLib.h gets a line here;
// the compiler then names every class that must say what the function does.
//
// X(Name, argument_bytes, (parameters), (arguments)):
//   Name            the function without "RobotLib_", and the name of its member
//   argument_bytes  what its arguments take on the 32-bit stack: the N of the decorated names
//                   "_RobotLib_Name@N" and "RobotLib_Name@N" that 32-bit Windows libraries export
//   (parameters)    the member's parameter list, the C declaration's types with its names
//   (arguments)     those names again, as the arguments of a call
// clang-format off
#define KESTOVA_ROBOTLIB_FUNCTIONS(X)                                                              \
  X(Initialize, 0, (), ())                                                                         \
  X(SetupDebugging, 12,                                                                            \
    (const RobotLibChar* debug_log_path, uint32_t level, const RobotLibChar* trace_log_path),      \
    (debug_log_path, level, trace_log_path))                                                       \
  X(EnumRobots, 8, (RobotLibHandle* robots, uint32_t* count), (robots, count))                     \
  X(GetRobotInfo, 8, (RobotLibHandle robot, void* info), (robot, info))                            \
  X(EnumDrives, 12, (RobotLibHandle robot, RobotLibHandle* drives, uint32_t* count),               \
    (robot, drives, count))                                                                        \
  X(GetDriveInfo, 8, (RobotLibHandle drive, void* info), (drive, info))                            \
  X(GetRobotStatus, 8, (RobotLibHandle robot, uint32_t* status), (robot, status))                  \
  X(SystemAction, 8, (RobotLibHandle robot, uint32_t action), (robot, action))                     \
  X(GetErrorString, 20,                                                                            \
    (RobotLibHandle robot, uint32_t code, RobotLibChar* buffer, uint32_t length, uint32_t flags),  \
    (robot, code, buffer, length, flags))                                                          \
  X(OpenCloseDrive, 8, (RobotLibHandle drive, uint32_t mode), (drive, mode))                       \
  X(SetRoboticDrive, 16,                                                                           \
    (RobotLibHandle robot, RobotLibHandle drive, uint32_t flags, uint32_t position),               \
    (robot, drive, flags, position))                                                               \
  X(Destroy, 0, (), ())
// clang-format on

// The arguments of a list line with a comma before them, or nothing when there are none: for a
// call that passes them after arguments of its own.
#define KESTOVA_ROBOTLIB_AFTER_COMMA(...) __VA_OPT__(, ) __VA_ARGS__

namespace kestova {

// Takes a call's arguments and does nothing with them: for a function that answers without them.
template <typename... Arguments>
constexpr void IgnoreArguments(const Arguments&... /*arguments*/) {}

// The bytes a function's arguments take on the 32-bit stack: four a pointer, else the argument's
// size, each rounded up to four.
template <typename... Parameters>
constexpr uint32_t StackArgumentBytes(RobotLibResult(ROBOTLIB_CALL* /*function*/)(Parameters...)) {
  return (0u + ... +
          static_cast<uint32_t>(((std::is_pointer_v<Parameters> ? 4 : sizeof(Parameters)) + 3) / 4 *
                                4));
}

// Each line of the list agrees with RobotLib.h: the same parameters, and the argument bytes that
// the declaration's types take. A list line's parameters come in parentheses of their own.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define KESTOVA_ROBOTLIB_AGREES(name, argument_bytes, parameters, arguments)                  \
  static_assert(                                                                              \
      std::is_same_v<decltype(&RobotLib_##name), RobotLibResult(ROBOTLIB_CALL*) parameters>); \
  static_assert(StackArgumentBytes(&RobotLib_##name) == (argument_bytes));
// NOLINTEND(bugprone-macro-parentheses)
KESTOVA_ROBOTLIB_FUNCTIONS(KESTOVA_ROBOTLIB_AGREES)
#undef KESTOVA_ROBOTLIB_AGREES

}  // namespace kestova
