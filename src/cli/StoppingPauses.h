#pragma once

#include <atomic>

#include "cli/TerminalPrompter.h"
#include "platform/ConsoleInterrupts.h"
#include "platform/Pauses.h"

namespace kestova {

// A stop requested while the command waited for the loader (a ready poll, a retry, a transfer's
// time-out): the command ends there, though the loader may still be carrying out what it was
// given.
class WaitStopped final : public CommandStopped {};

// The console's waits, cut short by an interrupt: while armed, a wait that sees the stop requested
// (before it, or at any second of it) ends by throwing WaitStopped, so that one interrupt ends a
// command within a second, also in the middle of a long wait for a loader that does not answer.
// It throws once: what the command does on its way out (a disc put back, the library's end) waits
// as usual. Without a stop request, it only passes the waits on.
class StoppingPauses final : public Pauses {
 public:
  StoppingPauses(Pauses& inner, const StopRequest* stop) : inner_(inner), stop_(stop) {}

  // Arms for the time of a command; disarms when it goes. Armed on any thread's wait.
  class Armed {
   public:
    explicit Armed(StoppingPauses& pauses) : pauses_(pauses) { pauses_.armed_ = true; }
    ~Armed() { pauses_.armed_ = false; }
    Armed(const Armed&) = delete;
    Armed& operator=(const Armed&) = delete;

   private:
    StoppingPauses& pauses_;
  };

  // Holds the stop for a stretch that must run to its end (a restore's position: its offset,
  // written or not, is told as it is); a stop requested meanwhile ends the stretch's waits only
  // after it.
  class Held {
   public:
    explicit Held(StoppingPauses* pauses) : pauses_(pauses) {
      if (pauses_ != nullptr) pauses_->held_ = true;
    }
    ~Held() {
      if (pauses_ != nullptr) pauses_->held_ = false;
    }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;

   private:
    StoppingPauses* pauses_;
  };

  void Pause(Duration duration) override { Wait(duration, &Pauses::Pause); }
  void Elapse(Duration duration) override { Wait(duration, &Pauses::Elapse); }
  Duration Now() const override { return inner_.Now(); }

 private:
  void Wait(Duration duration, void (Pauses::*wait)(Duration));
  void ThrowIfStopping();

  Pauses& inner_;
  const StopRequest* stop_;
  std::atomic<bool> armed_{false};
  std::atomic<bool> held_{false};
  std::atomic<bool> thrown_{false};
};

}  // namespace kestova
