/*
 * Keeps a stack of running command names and turns its changes, the pauses and the unanswered
 * calls into display calls. The innermost name is shown, and ending it brings back the one
 * beneath. The stack is kept up even without a display.
 */
#include "ui/CommandProgress.h"

#include <chrono>

#include "ui/UiTexts.h"

namespace kestova {

void CommandProgress::Begin(const std::wstring& name) {
  names_.push_back(name);
  waiting_ = false;
  if (display_ != nullptr) display_->ShowBusy(name);
}

void CommandProgress::End() {
  // An End without a Begin is ignored, as pop_back on an empty vector is undefined.
  if (names_.empty()) return;
  names_.pop_back();
  waiting_ = false;
  if (display_ == nullptr) return;
  if (names_.empty()) {
    display_->HideProgress();
  } else {
    display_->ShowBusy(names_.back());
  }
}

void CommandProgress::OnPause(Pauses::Duration length) {
  if (names_.empty() || display_ == nullptr) return;
  // A pause of exactly kLongWait counts as short; short ones redraw only right after a long wait.
  if (length > kLongWait) {
    waiting_ = true;
    display_->ShowWait(names_.back(), length);
  } else if (waiting_) {
    // The long wait is over; what follows (a poll) has no known end.
    waiting_ = false;
    display_->ShowBusy(names_.back());
  }
}

void CommandProgress::ShowLoaderUnanswered(Pauses::Duration waited) {
  if (names_.empty() || display_ == nullptr || unanswered_) return;
  // Cleared so that the short pauses that follow leave this text standing.
  waiting_ = false;
  // The cast drops fractions: 10.9 s reads as 10.
  display_->ShowBusy(
      ui_text::kLoaderNotAnsweredFor +
      std::to_wstring(std::chrono::duration_cast<std::chrono::seconds>(waited).count()) +
      ui_text::kSeconds);
}

void CommandProgress::ShowUnanswered(const std::wstring& text) {
  unanswered_ = true;
  if (display_ != nullptr) display_->ShowUnanswered(text);
}

void CommandProgress::Answered() {
  if (!unanswered_) return;
  unanswered_ = false;
  waiting_ = false;
  if (display_ == nullptr) return;
  display_->HideUnanswered();
  // What follows the call has no known end until its next long wait.
  if (names_.empty()) {
    display_->HideProgress();
  } else {
    display_->ShowBusy(names_.back());
  }
}

}  // namespace kestova
