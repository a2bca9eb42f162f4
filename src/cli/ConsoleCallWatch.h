#pragma once

#include <iosfwd>
#include <mutex>
#include <string>

#include "binding/CallWatch.h"

namespace kestova {

// The console's word on a robot-library call that does not answer: a call cannot be cancelled,
// so once one has not answered for the limit, standard error says which, and how to stop: one
// line per unanswered call. The program's end is the console's own (its interrupts), so no loader
// call is refused here.
class ConsoleCallWatch final : public CallWatch {
 public:
  explicit ConsoleCallWatch(std::ostream& err) : err_(err) {}

  void OnUnanswered(const std::wstring& call, Pauses::Duration waited) override;
  void OnAnswered() override;
  bool EndRequested() const override { return false; }

 private:
  std::ostream& err_;
  std::mutex mutex_;
  bool told_ = false;
};

}  // namespace kestova
