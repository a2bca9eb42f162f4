#pragma once

#include <chrono>

namespace kestova {

// Every fixed pause and time budget of the tool goes through one Pauses object, so that tests can
// run hours of loader time in milliseconds and the virtual loader can read the same clock.
class Pauses {
 public:
  using Duration = std::chrono::milliseconds;

  virtual ~Pauses() = default;

  // A pause the tool makes on purpose (500 ms before a read, 1000 ms between polls...).
  virtual void Pause(Duration duration) = 0;

  // Time that passes while the caller is blocked somewhere else, for example inside a device read
  // of the virtual loader that waits for its time-out. Not one of the tool's own pauses.
  virtual void Elapse(Duration duration) = 0;

  // Monotonic time since an arbitrary origin.
  virtual Duration Now() const = 0;
};

// Hears of each pause the tool makes, just before it is made: the windows show a long wait
// while it lasts.
class PauseListener {
 public:
  virtual ~PauseListener() = default;
  virtual void OnPause(Pauses::Duration length) = 0;
};

// A binding's pauses that tell a listener of each pause. Elapse is told nobody: it is time spent
// blocked elsewhere, not a pause of the tool's.
class ListenedPauses final : public Pauses {
 public:
  explicit ListenedPauses(Pauses& inner) : inner_(inner) {}
  void SetListener(PauseListener* listener) { listener_ = listener; }

  void Pause(Duration duration) override {
    if (listener_ != nullptr) listener_->OnPause(duration);
    inner_.Pause(duration);
  }
  void Elapse(Duration duration) override { inner_.Elapse(duration); }
  Duration Now() const override { return inner_.Now(); }

 private:
  Pauses& inner_;
  PauseListener* listener_ = nullptr;
};

// Production binding: sleeps for real.
class SystemPauses final : public Pauses {
 public:
  SystemPauses();
  void Pause(Duration duration) override;
  void Elapse(Duration duration) override;
  Duration Now() const override;

 private:
  std::chrono::steady_clock::time_point origin_;
};

}  // namespace kestova
