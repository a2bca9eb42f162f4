#pragma once

#include <chrono>

#include "platform/Pauses.h"

namespace kestova {

// Real time for the windows: a pause sleeps in short slices and lets the windows repaint in
// between. Input that reaches the tool's windows during a pause (mouse, keys, wheel, close
// requests) is dropped there and then: a command cannot be started again while one runs, and
// nothing the operator did meanwhile is acted on after it ends.
class QtPauses final : public Pauses {
 public:
  QtPauses();
  void Pause(Duration duration) override;
  void Elapse(Duration duration) override;
  Duration Now() const override;

 private:
  std::chrono::steady_clock::time_point origin_;
};

// Delivers what is pending apart from user input, which is dropped: called when a command ends,
// for the input that came in while it ran outside any pause (a blocking transfer).
void DropPendingInput();

}  // namespace kestova
