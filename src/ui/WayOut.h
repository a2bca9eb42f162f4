#pragma once

#include <atomic>
#include <exception>
#include <functional>
#include <string>

#include "binding/CallWatch.h"
#include "platform/Pauses.h"
#include "steps/Prompter.h"
#include "ui/CommandProgress.h"

namespace kestova {

// The operator's way out of the windowed programs.
//
// A robot-library call cannot be cancelled, and the windows refuse input while it runs; one that
// never returns would leave them painted but deaf for ever (and at start-up, no window at all).
// Once one has not answered for a minute, the windows say which call and for how long, and a
// close request asks whether to end the process there and then: the loader may need to be
// switched off and on, but nobody needs a task manager.
//
// Beside it, the end the programs cannot refuse (a signal, a console event): the loader call that
// runs finishes, no further one starts, the windows end and the main window ends the library. A
// call that does not finish cannot hold that end up: once it has gone on for kEndGrace after the
// end was asked for (or had not answered for the limit already), the process ends under it, as
// the question's Yes would end it; and no question is asked once the end has come.
//
// Everything but EndRequested runs on the window's thread.
class WayOut final : public CallWatch {
 public:
  // The process's exit status when the operator chose to end it with a call unanswered.
  static constexpr int kExitUnanswered = 1;
  // How long a call may go on once the end was asked for before the process ends under it.
  static constexpr Pauses::Duration kEndGrace{3000};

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
  void OnUnanswered(const std::wstring& call, Pauses::Duration waited) override;
  // Once the end was asked for, every look at a call that runs is told (OnUnanswered).
  Pauses::Duration TellAfter() const override;
  // That call has answered: the windows show the command again.
  void OnAnswered() override;
  bool CallUnanswered() const { return !unanswered_text_.empty(); }

  // The operator asked to close a window (close box, Escape, Alt+F4) while the windows refuse
  // input. With a call unanswered for the limit, asks whether to end now: Yes ends the process,
  // No keeps waiting. Otherwise the window that runs the command closes once its command is done
  // (SetCloseWhenDoneHandler), and says so meanwhile.
  void OnCloseRequest();
  // How the binding's windows take a close request made while a command runs.
  void SetCloseWhenDoneHandler(std::function<void()> handler) {
    close_when_done_ = std::move(handler);
  }

  // What the strip says of a close request made while a command runs: "Kestova Utilities
  // closes when Aligning printhead is done" (`window`: what closes; `command`: what runs, or
  // none known).
  static std::wstring ClosingNote(const std::wstring& window, const std::wstring& command);

  // The end that cannot be refused, with the exit status the program is to end with. The
  // binding's windows are told (SetEndHandler) so that they go as soon as nothing runs in them.
  void RequestEnd(int exit_code);
  // Any thread.
  bool EndRequested() const override { return end_requested_.load(); }
  int EndExitCode() const { return end_exit_code_; }
  // How the binding's windows go when the end is requested.
  void SetEndHandler(std::function<void()> handler) { end_handler_ = std::move(handler); }

  // What the windows show of a call that has not answered for `waited`, in one line: "Robot
  // library silent 75 s: close to end". (The trace names the call.)
  static std::wstring UnansweredText(Pauses::Duration waited);

 private:
  inline static WayOut* installed_ = nullptr;

  // end_now_, once.
  void EndNow(int exit_code);

  Prompter& prompter_;
  CommandProgress* progress_;
  std::wstring caption_;
  std::function<void(int)> end_now_;
  std::function<void()> end_handler_;
  std::function<void()> close_when_done_;
  WayOut* outer_;
  std::wstring unanswered_text_;
  Pauses::Duration unanswered_for_{0};
  bool asking_ = false;
  bool ended_now_ = false;
  std::atomic<bool> end_requested_{false};
  int end_exit_code_ = 0;
};

}  // namespace kestova
