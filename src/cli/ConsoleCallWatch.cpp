#include "cli/ConsoleCallWatch.h"

#include <algorithm>
#include <ostream>
#include <utility>

#include "cli/CliTexts.h"
#include "platform/ConsoleInterrupts.h"
#include "platform/WideText.h"

namespace kestova {

void ConsoleCallWatch::SetLimit(Pauses::Duration limit, GiveUp give_up) {
  std::lock_guard<std::mutex> lock(mutex_);
  limit_ = limit;
  give_up_ = std::move(give_up);
}

void ConsoleCallWatch::WatchTermination(const StopRequest* stop,
                                        std::function<void(const char*)> end_notice,
                                        bool new_line_first) {
  std::lock_guard<std::mutex> lock(mutex_);
  stop_ = stop;
  end_notice_ = std::move(end_notice);
  new_line_first_ = new_line_first;
}

Pauses::Duration ConsoleCallWatch::TellAfter() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // The system's end does not wait for a minute: each look at a call names it.
  if (stop_ != nullptr && stop_->IsTermination()) return Pauses::Duration{0};
  return give_up_ ? std::min(limit_, kUnansweredLimit) : kUnansweredLimit;
}

void ConsoleCallWatch::OnUnanswered(const std::wstring& call, Pauses::Duration waited) {
  GiveUp give_up;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stop_ != nullptr && stop_->IsTermination() && end_notice_ && call != noticed_call_) {
      noticed_call_ = call;
      notices_.push_back(std::string(new_line_first_ ? "\n" : "") +
                         cli_text::kEndedOnTerminationIn + ToUtf8(call) +
                         cli_text::kEndedOnTerminationState);
      end_notice_(notices_.back().c_str());
    }
    if (give_up_ && waited >= limit_) {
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
  // The call left is no longer the one waited for.
  if (!noticed_call_.empty() && end_notice_) end_notice_(nullptr);
  noticed_call_.clear();
}

}  // namespace kestova
