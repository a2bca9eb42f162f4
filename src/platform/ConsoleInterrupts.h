#pragma once

#include <atomic>

namespace kestova {

// A request from outside to stop the command that runs: the operator's Ctrl+C, the terminal going
// away, the system ending the program. A program looks at it at its safe points, between steps,
// and never in the middle of one.
class StopRequest {
 public:
  virtual ~StopRequest() = default;
  virtual bool IsRequested() const = 0;
  // The request is the system's end of the program (SIGTERM), which is not asked twice and does
  // not wait: the program ends soon whether or not it got to a safe point.
  virtual bool IsTermination() const { return false; }
};

// A StopRequest set by a call: what tests and a program's own logic use.
class StopFlag final : public StopRequest {
 public:
  void Request() { requested_ = true; }
  // As the system's request to end.
  void RequestTermination() {
    termination_ = true;
    requested_ = true;
  }
  bool IsRequested() const override { return requested_; }
  bool IsTermination() const override { return termination_; }

 private:
  std::atomic<bool> requested_{false};
  std::atomic<bool> termination_{false};
};

// The host console's interrupts as a StopRequest: SIGINT, SIGTERM and SIGHUP on POSIX; Ctrl+C,
// Ctrl+Break and the console window closing on Windows. The first one sets the request and writes
// `first_notice` to standard error. The next one writes `final_notice` and ends the process at
// once with `exit_status`, without waiting for a call that hangs. One object at a time; the
// previous handling comes back when it goes. The texts must outlive the object.
class ConsoleInterrupts final : public StopRequest {
 public:
  ConsoleInterrupts(const char* first_notice, const char* final_notice, int exit_status);
  ~ConsoleInterrupts() override;
  ConsoleInterrupts(const ConsoleInterrupts&) = delete;
  ConsoleInterrupts& operator=(const ConsoleInterrupts&) = delete;

  bool IsRequested() const override;
  bool IsTermination() const override;

  // How the system's request to end is met (SIGTERM; without this call it is an interrupt like
  // any other): the first one writes `notice` and asks the command to stop as an interrupt does,
  // and unless the process has ended `grace_seconds` later, it ends then with
  // `exit_status`, writing the end notice (SetEndNotice; `final_notice` when none is set). A
  // second one, or one when the first interrupt ends the process, ends it at once the same way.
  // The texts must outlive the object. (Windows gives a closed console a grace of its own.)
  void EndAtTermination(const char* notice, const char* final_notice, int exit_status,
                        unsigned grace_seconds);
  // Any thread: the line an end at termination writes, in place of the final notice (null: that
  // one again). It must stay valid until the next call.
  void SetEndNotice(const char* notice);

  // From now on the first interrupt ends the process at once, writing `notice` (which must
  // outlive the object) and ending with the exit status: for a command that moves nothing, where
  // stopping at a safe point would only keep an operator or a job's manager waiting.
  void EndAtFirst(const char* notice);
};

}  // namespace kestova
