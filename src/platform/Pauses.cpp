/*
 * Sleeps the calling thread for real and counts time on the steady clock, which wall-clock changes
 * do not affect.
 */
#include "platform/Pauses.h"

#include <thread>

namespace kestova {

SystemPauses::SystemPauses() : origin_(std::chrono::steady_clock::now()) {}

void SystemPauses::Pause(Duration duration) {
  if (duration.count() > 0) std::this_thread::sleep_for(duration);
}

void SystemPauses::Elapse(Duration duration) { Pause(duration); }

Pauses::Duration SystemPauses::Now() const {
  // Truncates to whole milliseconds.
  return std::chrono::duration_cast<Duration>(std::chrono::steady_clock::now() - origin_);
}

}  // namespace kestova
