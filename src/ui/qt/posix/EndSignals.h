#pragma once

#include <QSocketNotifier>
#include <functional>
#include <memory>

namespace kestova {

// SIGTERM, SIGINT and SIGHUP as a call on the window's thread, where the windows can end in
// order: a signal handler may do next to nothing, so it only writes the signal's number into a
// pipe whose reading end wakes the event loop wherever the window's thread waits (its pumps and
// pauses handle every event but input). Made once the application object exists; until then
// the signals keep their default action. Gone, it gives them back their default action.
class EndSignals final {
 public:
  explicit EndSignals(std::function<void(int signal)> on_signal);
  ~EndSignals();
  EndSignals(const EndSignals&) = delete;
  EndSignals& operator=(const EndSignals&) = delete;

  // False when the pipe or the handlers could not be set up: the signals then end the program
  // as before.
  bool Listening() const { return notifier_ != nullptr; }

 private:
  void Drain();

  std::function<void(int)> on_signal_;
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace kestova
