#pragma once

#include <chrono>

#include "platform/Pauses.h"

namespace kestova {

// Real time for the windows: a pause sleeps in short slices and lets the windows repaint in
// between, without handing them any user input, so a command cannot be started again while one
// runs.
class QtPauses final : public Pauses {
 public:
  QtPauses();
  void Pause(Duration duration) override;
  void Elapse(Duration duration) override;
  Duration Now() const override;

 private:
  std::chrono::steady_clock::time_point origin_;
};

}  // namespace kestova
