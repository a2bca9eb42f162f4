#include "ui/WayOut.h"

#include <utility>

#include "ui/UiTexts.h"

namespace kestova {

WayOut::WayOut(Prompter& prompter, CommandProgress* progress, std::wstring caption,
               std::function<void(int)> end_now)
    : prompter_(prompter),
      progress_(progress),
      caption_(std::move(caption)),
      end_now_(std::move(end_now)),
      outer_(installed_) {
  installed_ = this;
}

WayOut::~WayOut() {
  if (installed_ == this) installed_ = outer_;
}

std::wstring WayOut::UnansweredText(Pauses::Duration waited) {
  return ui_text::kLibrarySilent + std::to_wstring(waited.count() / 1000) + ui_text::kCloseToEnd;
}

Pauses::Duration WayOut::TellAfter() const {
  return EndRequested() ? Pauses::Duration{0} : kUnansweredLimit;
}

void WayOut::OnUnanswered(const std::wstring& call, Pauses::Duration waited) {
  (void)call;
  // The end that cannot be refused waits for no call longer than its grace.
  if (EndRequested()) {
    if (waited >= kEndGrace) EndNow(end_exit_code_);
    return;
  }
  if (waited < kUnansweredLimit) return;
  std::wstring text = UnansweredText(waited);
  // Asked many times a second while the call hangs: the windows change once a second.
  if (text == unanswered_text_) return;
  unanswered_text_ = std::move(text);
  unanswered_for_ = waited;
  if (progress_ != nullptr) progress_->ShowUnanswered(unanswered_text_);
}

void WayOut::OnAnswered() {
  if (unanswered_text_.empty()) return;
  unanswered_text_.clear();
  if (progress_ != nullptr) progress_->Answered();
}

std::wstring WayOut::ClosingNote(const std::wstring& window, const std::wstring& command) {
  return window + ui_text::kClosesWhen + (command.empty() ? ui_text::kTheCommand : command) +
         ui_text::kIsDone;
}

void WayOut::OnCloseRequest() {
  // A second close request while the question is up is the same request.
  if (asking_) return;
  if (!CallUnanswered()) {
    // Not dropped without a word: the window goes once the command has done what it does.
    if (close_when_done_) close_when_done_();
    return;
  }
  asking_ = true;
  // The count the strip shows as the question comes up.
  const std::wstring question = ui_text::kEndWhileUnansweredFor +
                                std::to_wstring(unanswered_for_.count() / 1000) +
                                ui_text::kEndWhileUnansweredQuestion;
  const Prompter::Answer answer = prompter_.ShowMessage(
      caption_, question, Prompter::Buttons::kYesNo, Prompter::Icon::kWarning);
  asking_ = false;
  // The call is not joined: it may never return, and the process ends under it. The end asked for
  // meanwhile (it took the question down) ends it too.
  if (EndRequested()) {
    EndNow(end_exit_code_);
  } else if (answer == Prompter::Answer::kYes) {
    EndNow(kExitUnanswered);
  }
}

void WayOut::RequestEnd(int exit_code) {
  if (end_requested_.exchange(true)) return;
  end_exit_code_ = exit_code;
  // A call that has not answered for the limit will not let the windows end.
  if (CallUnanswered()) EndNow(exit_code);
  if (end_handler_) end_handler_();
}

void WayOut::EndNow(int exit_code) {
  if (ended_now_) return;
  ended_now_ = true;
  end_now_(exit_code);
}

}  // namespace kestova
