#pragma once

#include "loader/RobotLibrary.h"

namespace kestova {

// Every function of the robot library answered with kNoRobotLibraryResult and nothing done: what
// NoRobotLibrary does wherever it does not say otherwise. Its members are made from the function
// list (KESTOVA_ROBOTLIB_FUNCTIONS in loader/RobotLibFunctions.h), one a function: grep the list
// for a member's name.
class RefusingRobotLibrary : public RobotLibrary {
 public:
  // Outside the loader's error codes (one byte) and the library's (500 and up, a few hundred).
  static constexpr RobotLibResult kNoRobotLibraryResult = 0x4B000001u;

#define KESTOVA_ROBOTLIB_REFUSAL(name, argument_bytes, parameters, arguments, kinds) \
  RobotLibResult name parameters override {                                          \
    IgnoreArguments arguments;                                                       \
    return kNoRobotLibraryResult;                                                    \
  }
  KESTOVA_ROBOTLIB_FUNCTIONS(KESTOVA_ROBOTLIB_REFUSAL)
#undef KESTOVA_ROBOTLIB_REFUSAL
};

// Where the robot library stands when none is loaded (the direct link). A loader on the direct
// link never calls it; should a call slip through all the same, it does nothing, lists no robot
// and answers every call with kNoRobotLibraryResult, whose text says that the maker's library is
// needed.
class NoRobotLibrary final : public RefusingRobotLibrary {
 public:
  RobotLibResult EnumRobots(RobotLibHandle* robots, std::uint32_t* count) override;
  RobotLibResult EnumDrives(RobotLibHandle robot, RobotLibHandle* drives,
                            std::uint32_t* count) override;
  RobotLibResult GetErrorString(RobotLibHandle robot, std::uint32_t code, RobotLibChar* buffer,
                                std::uint32_t length, std::uint32_t flags) override;
};

}  // namespace kestova
