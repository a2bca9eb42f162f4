#pragma once

#include <chrono>

#include "platform/Pauses.h"

namespace kestova {

// Real time for the windows: a pause waits in short slices and in between hands the windows every
// message but the operator's input (paint, timers, the system's own), so they stay painted while
// the loader works. Input that arrives meanwhile is dropped, never queued for later: a command
// cannot be started, nor the window closed, while one runs.
class Win32Pauses final : public Pauses {
 public:
  Win32Pauses();
  void Pause(Duration duration) override;
  void Elapse(Duration duration) override;
  Duration Now() const override;

 private:
  std::chrono::steady_clock::time_point origin_;
};

}  // namespace kestova
