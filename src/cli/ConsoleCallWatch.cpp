/*
 * Decides when an unanswered loader call is reported on standard error and when it makes a bounded
 * command give up, with one mutex guarding the limit, the callback and the told flag.
 */
#include "cli/ConsoleCallWatch.h"

#include <algorithm>
#include <ostream>
#include <utility>

#include "cli/CliTexts.h"
#include "platform/WideText.h"

namespace kestova {

void ConsoleCallWatch::SetLimit(Pauses::Duration limit, GiveUp give_up) {
  std::lock_guard<std::mutex> lock(mutex_);
  limit_ = limit;
  give_up_ = std::move(give_up);
}

Pauses::Duration ConsoleCallWatch::TellAfter() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return give_up_ ? std::min(limit_, kUnansweredLimit) : kUnansweredLimit;
}

void ConsoleCallWatch::OnUnanswered(const std::wstring& call, Pauses::Duration waited) {
  GiveUp give_up;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (give_up_ && waited >= limit_) {
      // Taking the callback out under the lock makes it fire once; it runs below, after the lock
      // is released, so it may call back into this object without deadlock.
      give_up = std::exchange(give_up_, nullptr);
    } else if (!told_ && waited >= kUnansweredLimit) {
      told_ = true;
      err_ << cli_text::kProgram << ": " << ToUtf8(call) << cli_text::kNotAnsweredFor
           << waited.count() / 1000 << cli_text::kNotAnsweredHowToStop << '\n';
      err_.flush();
    }
  }
  if (give_up) give_up(call, waited);
}

void ConsoleCallWatch::OnAnswered() {
  std::lock_guard<std::mutex> lock(mutex_);
  told_ = false;
}

}  // namespace kestova
