#include "sim/HangGate.h"

namespace kestova::sim {

bool HangGate::Pass() {
  std::unique_lock lock(mutex_);
  if (open_) return true;
  ++held_;
  changed_.notify_all();
  changed_.wait(lock, [this] { return open_; });
  --held_;
  // Under the lock: Open cannot return, and the gate cannot go, before this caller has left it.
  changed_.notify_all();
  return false;
}

void HangGate::Open() {
  std::unique_lock lock(mutex_);
  open_ = true;
  changed_.notify_all();
  changed_.wait(lock, [this] { return held_ == 0; });
}

void HangGate::WaitUntilHeld(std::size_t count) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this, count] { return held_ >= count; });
}

std::size_t HangGate::Held() const {
  std::lock_guard lock(mutex_);
  return held_;
}

}  // namespace kestova::sim
