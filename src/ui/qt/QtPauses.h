#pragma once

#include <QAbstractEventDispatcher>
#include <chrono>
#include <thread>

#include "binding/EventPump.h"
#include "platform/Pauses.h"

namespace kestova {

// Real time for the windows: a pause on the window's thread sleeps in short slices and lets the
// windows repaint in between; elsewhere (the virtual loader on the loader's worker) it just sleeps.
// Input that reaches the tool's windows during a pause (mouse, keys, wheel) is dropped there and
// then: a command cannot be started again while one runs, and nothing the operator did meanwhile
// is acted on after it ends. A close request among it goes to the way out (WayOut::OnCloseRequest).
class QtPauses final : public Pauses {
 public:
  QtPauses();
  void Pause(Duration duration) override;
  void Elapse(Duration duration) override;
  Duration Now() const override;

 private:
  std::chrono::steady_clock::time_point origin_;
  std::thread::id window_thread_;
};

// The window's thread waiting for the loader's worker: it handles every event but the operator's
// input, which is dropped, and wakes as soon as the worker is done, or a second later at most. A
// close request among the dropped input goes to the way out (WayOut::OnCloseRequest). Made on the
// window's thread once the application exists.
class QtEventPump final : public EventPump {
 public:
  QtEventPump();
  void WaitUntil(const std::function<bool()>& done) override;
  void Wake() override;

 private:
  QAbstractEventDispatcher* dispatcher_;
};

// Delivers what is pending apart from user input, which is dropped: called when a command ends,
// for the input that came in while it ran outside any pause (a blocking transfer).
void DropPendingInput();

// A close request (close box, Escape, Alt+F4) the windows refused while a command runs: the pump
// that waits for the loader's worker hands it to the way out.
void NoteCloseRequest();

}  // namespace kestova
