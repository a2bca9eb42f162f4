#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace kestova::sim {

// Where a hung robot library call waits: a real block of the calling thread, on a condition that
// only Open signals. The virtual loader opens it when it goes, so that no thread outlives what it
// waits in; tests open it to end a hang they caused.
class HangGate {
 public:
  HangGate() = default;
  HangGate(const HangGate&) = delete;
  HangGate& operator=(const HangGate&) = delete;
  ~HangGate() { Open(); }

  // Blocks until the gate is open. False when the caller was held (its call must now end without
  // touching the loader, which may be going away); true when the gate was open already.
  bool Pass();
  // Lets every held caller go and every later one straight through; returns once none is held.
  void Open();
  // Blocks until at least `count` callers are held (a test's way to know a call hangs now).
  void WaitUntilHeld(std::size_t count);
  std::size_t Held() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
  std::size_t held_ = 0;
};

}  // namespace kestova::sim
