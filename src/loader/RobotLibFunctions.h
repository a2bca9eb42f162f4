#pragma once

#include <stddef.h>
#include <stdint.h>

#include <array>
#include <cstddef>
#include <type_traits>

#include "loader/RobotLib.h"

// The robot library's functions, one line each in the order of RobotLib.h: the one list from which
// the seam (RobotLibrary), the binding's symbol table (SharedRobotLibrary), the classes that
// only pass a call on or refuse it and the stand-ins for the library (StandInRobotLibrary) are
// written. A new function of RobotLib.h gets a line here; every class then has it, and only one
// that must do more than its default for it gets code of its own.
//
// X(Name, argument_bytes, (parameters), (arguments), (kinds)):
//   Name            the function without "RobotLib_", and the name of its member
//   argument_bytes  what its arguments take on the 32-bit stack: the N of the decorated names
//                   "_RobotLib_Name@N" and "RobotLib_Name@N" that 32-bit Windows libraries export
//   (parameters)    the member's parameter list, the C declaration's types with its names
//   (arguments)     those names again, as the arguments of a call
//   (kinds)         what each argument is (RobotLibArgumentKinds in loader/RobotLibCall.h): handles
//                   and numbers share one C type, so the kind says which a recorder writes how
// clang-format off
#define KESTOVA_ROBOTLIB_FUNCTIONS(X)                                                              \
  X(Initialize, 0, (), (), ())                                                                     \
  X(SetupDebugging, 12,                                                                            \
    (const RobotLibChar* debug_log_path, uint32_t level, const RobotLibChar* trace_log_path),      \
    (debug_log_path, level, trace_log_path), (kTextIn, kValue, kTextIn))                           \
  X(EnumRobots, 8, (RobotLibHandle* robots, uint32_t* count), (robots, count),                     \
    (kHandlesOut, kCountInOut))                                                                    \
  X(GetRobotInfo, 8, (RobotLibHandle robot, void* info), (robot, info), (kHandle, kRecordOut))     \
  X(EnumDrives, 12, (RobotLibHandle robot, RobotLibHandle* drives, uint32_t* count),               \
    (robot, drives, count), (kHandle, kHandlesOut, kCountInOut))                                   \
  X(GetDriveInfo, 8, (RobotLibHandle drive, void* info), (drive, info), (kHandle, kRecordOut))     \
  X(GetRobotStatus, 8, (RobotLibHandle robot, uint32_t* status), (robot, status),                  \
    (kHandle, kWordsOut))                                                                          \
  X(SystemAction, 8, (RobotLibHandle robot, uint32_t action), (robot, action), (kHandle, kValue))  \
  X(GetErrorString, 20,                                                                            \
    (RobotLibHandle robot, uint32_t code, RobotLibChar* buffer, uint32_t length, uint32_t flags),  \
    (robot, code, buffer, length, flags), (kHandle, kValue, kTextOut, kValue, kValue))             \
  X(OpenCloseDrive, 8, (RobotLibHandle drive, uint32_t mode), (drive, mode), (kHandle, kValue))    \
  X(SetRoboticDrive, 16,                                                                           \
    (RobotLibHandle robot, RobotLibHandle drive, uint32_t flags, uint32_t position),               \
    (robot, drive, flags, position), (kHandle, kHandle, kValue, kValue))                           \
  X(Destroy, 0, (), (), ())
// clang-format on

// The arguments of a list line with a comma before them, or nothing when there are none: for a
// call that passes them after arguments of its own.
#define KESTOVA_ROBOTLIB_AFTER_COMMA(...) __VA_OPT__(, ) __VA_ARGS__

namespace kestova {

// What an argument of a robot-library function is, as far as something that records its calls must
// know: the kinds of the list's lines. The C types say less, as handles, numbers and counts share
// one.
struct RobotLibArgumentKinds {
  enum Kind : std::uint8_t {
    kHandle,      // a robot or drive handle (RobotLibHandle)
    kValue,       // a number: a level, an action, a mode, a code, a length, flags (uint32_t)
    kTextIn,      // a NUL-terminated text the caller gives, or null (const RobotLibChar*)
    kTextOut,     // a text buffer the library writes, its room a kValue (RobotLibChar*)
    kRecordOut,   // a record the library fills, of the size RobotLib.h gives (void*)
    kHandlesOut,  // a table of handles the library writes, its room the kCountInOut
                  // (RobotLibHandle*)
    kCountInOut,  // a table's room on the way in, the handles listed on the way out (uint32_t*)
    kWordsOut,    // the status words the library writes (uint32_t*)
  };

  // A list line's kinds as a table.
  template <typename... Kinds>
  static constexpr std::array<Kind, sizeof...(Kinds)> KindList(Kinds... kinds) {
    return {kinds...};
  }

  // Whether an argument of C type Parameter can be of the kind.
  template <typename Parameter>
  static constexpr bool Fits(Kind kind) {
    switch (kind) {
      case kHandle:
      case kValue:
        return std::is_same_v<Parameter, uint32_t>;
      case kTextIn:
        return std::is_same_v<Parameter, const RobotLibChar*>;
      case kTextOut:
        return std::is_same_v<Parameter, RobotLibChar*>;
      case kRecordOut:
        return std::is_same_v<Parameter, void*>;
      case kHandlesOut:
      case kCountInOut:
      case kWordsOut:
        return std::is_same_v<Parameter, uint32_t*>;
    }
    return false;
  }

  // One kind for each parameter of the function, each fitting its parameter's type.
  template <typename... Parameters, std::size_t kCount>
  static constexpr bool Agree(RobotLibResult(ROBOTLIB_CALL* /*function*/)(Parameters...),
                              const std::array<Kind, kCount>& kinds) {
    if constexpr (sizeof...(Parameters) != kCount) {
      return false;
    } else {
      std::size_t index = 0;
      return (true && ... && Fits<Parameters>(kinds[index++]));
    }
  }
};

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
#define KESTOVA_ROBOTLIB_AGREES(name, argument_bytes, parameters, arguments, kinds)           \
  static_assert(                                                                              \
      std::is_same_v<decltype(&RobotLib_##name), RobotLibResult(ROBOTLIB_CALL*) parameters>); \
  static_assert(StackArgumentBytes(&RobotLib_##name) == (argument_bytes));
// NOLINTEND(bugprone-macro-parentheses)
KESTOVA_ROBOTLIB_FUNCTIONS(KESTOVA_ROBOTLIB_AGREES)
#undef KESTOVA_ROBOTLIB_AGREES

}  // namespace kestova
