#pragma once

#include <exception>
#include <string>

#include "platform/Pauses.h"

namespace kestova {

// Thrown out of a loader call once the program has to end (a signal, a console event), and out
// of the windows that ran the command: the command stops before its next loader call, as if it
// had never been started, so that no failure of the loader is reported or left in its last error
// text on the way out.
class ProgramEnding final : public std::exception {
 public:
  const char* what() const noexcept override { return "the program is ending"; }
};

// Who hears of the loader calls the worker runs: a robot-library call that has not answered for
// kUnansweredLimit (and again as the wait goes on), its answer, and whether the program ends, so
// that no further call starts. The windows' way out is one.
class CallWatch {
 public:
  // How long a robot-library call may go unanswered before it is told.
  static constexpr Pauses::Duration kUnansweredLimit{60000};

  virtual ~CallWatch() = default;
  // How long a call may go unanswered before it is told: the limit, or less for a watch that gives
  // up sooner.
  virtual Pauses::Duration TellAfter() const { return kUnansweredLimit; }
  // The robot-library function `call` has not answered for `waited`, at least TellAfter().
  virtual void OnUnanswered(const std::wstring& call, Pauses::Duration waited) = 0;
  // That call has answered.
  virtual void OnAnswered() = 0;
  // Any thread: whether the program ends.
  virtual bool EndRequested() const = 0;

  // Throws ProgramEnding once the end was requested: the next step of a command must not start.
  void ThrowIfEnding() const {
    if (EndRequested()) throw ProgramEnding();
  }
};

}  // namespace kestova
