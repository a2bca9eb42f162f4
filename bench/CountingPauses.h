#pragma once

#include "platform/Pauses.h"

namespace kestova::bench {

// Real pauses, summed: the time the tool is required to wait, against which the wall time of a
// session is measured. Elapse is not counted: it stands for time spent blocked elsewhere.
class CountingPauses final : public Pauses {
 public:
  void Pause(Duration duration) override {
    paused_ += duration;
    inner_.Pause(duration);
  }
  void Elapse(Duration duration) override { inner_.Elapse(duration); }
  Duration Now() const override { return inner_.Now(); }

  Duration TotalPaused() const { return paused_; }

 private:
  SystemPauses inner_;
  Duration paused_{0};
};

}  // namespace kestova::bench
