#pragma once

#include "loader/RobotLibCall.h"
#include "loader/RobotLibrary.h"

namespace kestova {

// What every stand-in for the maker's library is made on (the virtual loader's library, the tests'
// scriptable library, the fuzzer's): each function hands its call, as the list's kinds describe
// it, to Answer, where the stand-in records it in its own way and answers it. A stand-in overrides
// only the functions it does more for; a new function of the list needs nothing of it. Its
// members are made from the function list (KESTOVA_ROBOTLIB_FUNCTIONS in
// loader/RobotLibFunctions.h), one a function: grep the list for a member's name.
class StandInRobotLibrary : public RobotLibrary {
 public:
// A list line's arguments come in parentheses of their own.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define KESTOVA_ROBOTLIB_STAND_IN(name, argument_bytes, parameters, arguments, kinds) \
  RobotLibResult name parameters override { return Answer(CallOf<&RobotLibrary::name> arguments); }
  // NOLINTEND(bugprone-macro-parentheses)
  KESTOVA_ROBOTLIB_FUNCTIONS(KESTOVA_ROBOTLIB_STAND_IN)
#undef KESTOVA_ROBOTLIB_STAND_IN

 protected:
  // What a function the stand-in does not override does: records the call and answers it.
  virtual RobotLibResult Answer(const RobotLibCall& call) = 0;
};

}  // namespace kestova
