#pragma once

#include <chrono>

#include "binding/EventPump.h"
#include "platform/Pauses.h"

namespace kestova {

// Real time for the windows: a pause on the window's thread waits in short slices and in between
// hands the windows every message but the operator's input (paint, timers, the system's own), so
// they stay painted while the loader works. Input that arrives meanwhile is dropped, never queued
// for later: a command cannot be started while one runs, and a close request goes to the way out
// (WayOut::OnCloseRequest: the window closes once the command is done). On another thread (the
// virtual loader on the loader's worker) a pause just sleeps.
class Win32Pauses final : public Pauses {
 public:
  Win32Pauses();
  void Pause(Duration duration) override;
  void Elapse(Duration duration) override;
  Duration Now() const override;

 private:
  std::chrono::steady_clock::time_point origin_;
  unsigned long window_thread_;
};

// The window's thread waiting for the loader's worker: as a pause, it hands the windows every
// message but input, and wakes as soon as the worker is done. A close request among the dropped
// input goes to the way out (WayOut::OnCloseRequest).
class Win32EventPump final : public EventPump {
 public:
  Win32EventPump();
  ~Win32EventPump() override;
  Win32EventPump(const Win32EventPump&) = delete;
  Win32EventPump& operator=(const Win32EventPump&) = delete;

  void WaitUntil(const std::function<bool()>& done) override;
  void Wake() override;

 private:
  void* woken_;  // an auto-reset event
};

}  // namespace kestova
