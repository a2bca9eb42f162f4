#pragma once

#include <atomic>
#include <exception>
#include <functional>
#include <string>

#include "platform/Pauses.h"
#include "ui/CommandProgress.h"
#include "ui/Prompter.h"

namespace kestova {

// Thrown out of a loader call once the program has to end (a signal, a console event), and out
// of the windows that ran the command: the command stops before its next loader call, as if it
// had never been started, so that no failure of the loader is reported or left in its last error
// text on the way out.
class ProgramEnding final : public std::exception {
 public:
  const char* what() const noexcept override { return "the program is ending"; }
};

// The operator's way out of the windowed programs.
//
// A robot-library call cannot be cancelled, and the windows refuse input while it runs; one that
// never returns would leave them painted but deaf for ever (and at start-up, no window at all).
// Once one has not answered for a minute, the windows say which call and for how long, and a
// close request asks whether to end the process there and then: the loader may need to be
// switched off and on, but nobody needs a task manager.
//
// Beside it, the end the programs cannot refuse (a signal, a console event): the loader call that
// runs finishes, no further one starts, the windows end and the main window ends the library.
//
// Everything but EndRequested runs on the window's thread.
class WayOut {
 public:
  // How long a robot-library call may go unanswered before the operator is offered the way out.
  static constexpr Pauses::Duration kUnansweredLimit{60000};
  // The process's exit status when the operator chose to end it with a call unanswered.
  static constexpr int kExitUnanswered = 1;

  // `end_now` ends the process at once, without unwinding or joining the stuck thread (a test
  // records the request instead). `progress` (may be null) shows which call has not answered.
  // `caption` is the question's, the application's name.
  WayOut(Prompter& prompter, CommandProgress* progress, std::wstring caption,
         std::function<void(int)> end_now);
  ~WayOut();
  WayOut(const WayOut&) = delete;
  WayOut& operator=(const WayOut&) = delete;

  // The way out of this process's windows (the latest one alive), or null.
  static WayOut* Installed() { return installed_; }
  // Whether the installed way out's end was requested: the windows and the pauses ask.
  static bool Ending() { return installed_ != nullptr && installed_->EndRequested(); }

  // The robot-library function `call` has not answered for `waited`, at least the limit. Told
  // again as the wait goes on; the windows show it.
  void OnUnanswered(const std::wstring& call, Pauses::Duration waited);
  // That call has answered: the windows show the command again.
  void OnAnswered();
  bool CallUnanswered() const { return !unanswered_text_.empty(); }

  // The operator asked to close a window (close box, Escape, Alt+F4) while the windows refuse
  // input. With a call unanswered for the limit, asks whether to end now: Yes ends the process,
  // No keeps waiting. Otherwise the request is dropped as any other input then.
  void OnCloseRequest();

  // The end that cannot be refused, with the exit status the program is to end with. The
  // binding's windows are told (SetEndHandler) so that they go as soon as nothing runs in them.
  void RequestEnd(int exit_code);
  // Any thread.
  bool EndRequested() const { return end_requested_.load(); }
  int EndExitCode() const { return end_exit_code_; }
  // Throws ProgramEnding once the end was requested: the next step of a command must not start.
  void ThrowIfEnding() const {
    if (EndRequested()) throw ProgramEnding();
  }
  // How the binding's windows go when the end is requested.
  void SetEndHandler(std::function<void()> handler) { end_handler_ = std::move(handler); }

  // What the windows show of a call that has not answered: "RobotLib_SystemAction has not
  // answered for 75 s".
  static std::wstring UnansweredText(const std::wstring& call, Pauses::Duration waited);

 private:
  inline static WayOut* installed_ = nullptr;

  Prompter& prompter_;
  CommandProgress* progress_;
  std::wstring caption_;
  std::function<void(int)> end_now_;
  std::function<void()> end_handler_;
  WayOut* outer_;
  std::wstring unanswered_text_;
  bool asking_ = false;
  std::atomic<bool> end_requested_{false};
  int end_exit_code_ = 0;
};

}  // namespace kestova
