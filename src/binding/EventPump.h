#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace kestova {

// How the window's thread waits for work done on another thread: as during a pause, the windows
// stay painted and their timers run, and the operator's input to them is dropped, never queued.
class EventPump {
 public:
  virtual ~EventPump() = default;

  // Called on the window's thread; returns once `done` is true. `done` is asked again after each
  // Wake, whenever the pump has handled what was waiting, and at least once a second (it may
  // watch the clock). A close request the operator makes meanwhile goes to the way out
  // (WayOut::OnCloseRequest) instead of the window.
  virtual void WaitUntil(const std::function<bool()>& done) = 0;

  // Makes a WaitUntil that is waiting ask its condition again. Any thread may call it.
  virtual void Wake() = 0;
};

// The pump of a thread without windows: it only waits.
class BlockingEventPump final : public EventPump {
 public:
  void WaitUntil(const std::function<bool()>& done) override {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!done()) woken_.wait_for(lock, std::chrono::seconds(1));
  }
  void Wake() override {
    // Taking the lock orders the wake after a waiter's look at its condition.
    { std::lock_guard<std::mutex> lock(mutex_); }
    woken_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable woken_;
};

}  // namespace kestova
