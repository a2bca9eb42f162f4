#pragma once

#include "binding/TraceLog.h"
#include "loader/RobotLibrary.h"

namespace kestova {

// Passes every call on to the real robot library and writes it, with its result, to the trace.
// Its members are made from the function list (KESTOVA_ROBOTLIB_FUNCTIONS in
// loader/RobotLibFunctions.h), one a function: grep the list for a member's name. Its lines are
// written out per function in TracingRobotLibrary.cpp.
class TracingRobotLibrary final : public RobotLibrary {
 public:
  TracingRobotLibrary(RobotLibrary& inner, TraceLog& log) : inner_(inner), log_(log) {}

  // Each function's line is its own (handles and numbers share one C type): written out in
  // TracingRobotLibrary.cpp.
#define KESTOVA_ROBOTLIB_MEMBER(name, argument_bytes, parameters, arguments) \
  RobotLibResult name parameters override;
  KESTOVA_ROBOTLIB_FUNCTIONS(KESTOVA_ROBOTLIB_MEMBER)
#undef KESTOVA_ROBOTLIB_MEMBER

 private:
  RobotLibResult Log(const std::string& call, RobotLibResult result);

  RobotLibrary& inner_;
  TraceLog& log_;
};

}  // namespace kestova
