#pragma once

#include <functional>
#include <iosfwd>
#include <list>
#include <mutex>
#include <string>

#include "binding/CallWatch.h"

namespace kestova {

class StopRequest;

// The console's word on a robot-library call that does not answer: a call cannot be cancelled,
// so once one has not answered for the limit, standard error says which, and how to stop: one
// line per unanswered call. The program's end is the console's own (its interrupts), so no loader
// call is refused here.
class ConsoleCallWatch final : public CallWatch {
 public:
  // `call` has not answered for `waited`, the command's own limit: the command gives up there (the
  // call goes on; the process must end without waiting for it).
  using GiveUp = std::function<void(const std::wstring& call, Pauses::Duration waited)>;

  explicit ConsoleCallWatch(std::ostream& err) : err_(err) {}

  // A command bounded in time (a monitoring job's look): a call unanswered for `limit` ends it
  // through `give_up`, once.
  void SetLimit(Pauses::Duration limit, GiveUp give_up);
  // Once `stop` (may be null) is the system's request to end, every call that has not answered
  // is named at once to `end_notice` (may be null) as what the process leaves, should it end at
  // once before the command stops.
  // `new_line_first`: the notice starts on a line of its own (standard error is a terminal, whose
  // line may hold the progress).
  void WatchTermination(const StopRequest* stop, std::function<void(const char*)> end_notice,
                        bool new_line_first);

  Pauses::Duration TellAfter() const override;
  void OnUnanswered(const std::wstring& call, Pauses::Duration waited) override;
  void OnAnswered() override;
  bool EndRequested() const override { return false; }

 private:
  std::ostream& err_;
  mutable std::mutex mutex_;
  bool told_ = false;
  Pauses::Duration limit_{0};
  GiveUp give_up_;
  const StopRequest* stop_ = nullptr;
  std::function<void(const char*)> end_notice_;
  bool new_line_first_ = false;
  // The notices handed out, each valid for as long as the watch: a signal handler may be writing
  // an earlier one while a later one is made.
  std::list<std::string> notices_;
  std::wstring noticed_call_;
};

}  // namespace kestova
