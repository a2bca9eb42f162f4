#include "platform/Pauses.h"

#include <algorithm>
#include <numeric>
#include <thread>

namespace kestova {

SystemPauses::SystemPauses() : origin_(std::chrono::steady_clock::now()) {}

void SystemPauses::Pause(Duration duration) {
  if (duration.count() > 0) std::this_thread::sleep_for(duration);
}

void SystemPauses::Elapse(Duration duration) { Pause(duration); }

Pauses::Duration SystemPauses::Now() const {
  return std::chrono::duration_cast<Duration>(std::chrono::steady_clock::now() - origin_);
}

void VirtualPauses::Pause(Duration duration) {
  recorded_.push_back(duration);
  if (duration.count() > 0) now_ += duration;
}

void VirtualPauses::Elapse(Duration duration) {
  if (duration.count() > 0) now_ += duration;
}

Pauses::Duration VirtualPauses::TotalPaused() const {
  return std::accumulate(recorded_.begin(), recorded_.end(), Duration{0});
}

std::size_t VirtualPauses::CountOf(Duration duration) const {
  return static_cast<std::size_t>(std::count(recorded_.begin(), recorded_.end(), duration));
}

}  // namespace kestova
