#pragma once

#include <string>

#include "binding/TraceLog.h"
#include "loader/RobotLibCall.h"
#include "loader/RobotLibrary.h"

namespace kestova {

// Passes every call on to the real robot library and writes it, with its result, to the trace as
// the call's text (RobotLibCall::Text): what TracingRobotLibrary writes of a function that has no
// line of its own. Its members are made from the function list (KESTOVA_ROBOTLIB_FUNCTIONS in
// loader/RobotLibFunctions.h), one a function: grep the list for a member's name.
class TracedRobotLibrary : public RobotLibrary {
 public:
  TracedRobotLibrary(RobotLibrary& inner, TraceLog& log) : inner_(inner), log_(log) {}

// A list line's arguments come in parentheses of their own.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define KESTOVA_ROBOTLIB_TRACED(name, argument_bytes, parameters, arguments, kinds) \
  RobotLibResult name parameters override {                                         \
    const RobotLibCall call = CallOf<&RobotLibrary::name> arguments;                \
    return Log(call.Text(), inner_.name arguments);                                 \
  }
  // NOLINTEND(bugprone-macro-parentheses)
  KESTOVA_ROBOTLIB_FUNCTIONS(KESTOVA_ROBOTLIB_TRACED)
#undef KESTOVA_ROBOTLIB_TRACED

 protected:
  // Writes "<call> -> <result>" and gives back the result.
  RobotLibResult Log(const std::string& call, RobotLibResult result);
  RobotLibrary& inner() { return inner_; }

 private:
  // Neither this object nor the trace is owned; both must outlive the decorator, as every call
  // uses them.
  RobotLibrary& inner_;
  TraceLog& log_;
};

// The trace of the robot library: the line of a function that hands back more than its result says
// what came back too (counts, handles, records, status words, texts), written out per function in
// TracingRobotLibrary.cpp; any other function's line is its call's text.
class TracingRobotLibrary final : public TracedRobotLibrary {
 public:
  using TracedRobotLibrary::TracedRobotLibrary;

  // A text not given is written "(null)".
  RobotLibResult SetupDebugging(const RobotLibChar* debug_log_path, std::uint32_t level,
                                const RobotLibChar* trace_log_path) override;
  // The room given, the count that came back and the handles listed.
  RobotLibResult EnumRobots(RobotLibHandle* robots, std::uint32_t* count) override;
  RobotLibResult EnumDrives(RobotLibHandle robot, RobotLibHandle* drives,
                            std::uint32_t* count) override;
  // What the tool reads of the record that came back.
  RobotLibResult GetRobotInfo(RobotLibHandle robot, void* info) override;
  RobotLibResult GetDriveInfo(RobotLibHandle drive, void* info) override;
  // The status words that came back.
  RobotLibResult GetRobotStatus(RobotLibHandle robot, std::uint32_t* status) override;
  // The text that came back.
  RobotLibResult GetErrorString(RobotLibHandle robot, std::uint32_t code, RobotLibChar* buffer,
                                std::uint32_t length, std::uint32_t flags) override;
};

}  // namespace kestova
