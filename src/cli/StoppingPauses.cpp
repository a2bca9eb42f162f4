#include "cli/StoppingPauses.h"

#include <algorithm>

namespace kestova {
namespace {

// How long a wait goes on before it looks at the stop request again.
constexpr Pauses::Duration kLookEvery{1000};

}  // namespace

void StoppingPauses::Wait(Duration duration, void (Pauses::*wait)(Duration)) {
  if (stop_ == nullptr) {
    (inner_.*wait)(duration);
    return;
  }
  ThrowIfStopping();
  Duration left = duration;
  do {
    const Duration step = std::min(left, kLookEvery);
    (inner_.*wait)(step);
    left -= step;
    ThrowIfStopping();
  } while (left > Duration{0});
}

void StoppingPauses::ThrowIfStopping() {
  if (!armed_ || held_ || !stop_->IsRequested() || thrown_.exchange(true)) return;
  throw WaitStopped();
}

}  // namespace kestova
