#include "app/QtPauses.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <algorithm>

namespace kestova {
namespace {

// Short enough that the window repaints smoothly, long enough not to spin.
constexpr Pauses::Duration kRepaintSlice{20};

}  // namespace

QtPauses::QtPauses() : origin_(std::chrono::steady_clock::now()) {}

void QtPauses::Pause(Duration duration) {
  const auto end = std::chrono::steady_clock::now() + duration;
  for (;;) {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    const auto now = std::chrono::steady_clock::now();
    if (now >= end) return;
    const auto left = std::chrono::duration_cast<Duration>(end - now);
    QThread::msleep(static_cast<unsigned long>(
        std::max<Duration>(Duration{1}, std::min(left, kRepaintSlice)).count()));
  }
}

// The virtual loader spends a blocked request's time here; the window repaints meanwhile too.
void QtPauses::Elapse(Duration duration) { Pause(duration); }

Pauses::Duration QtPauses::Now() const {
  return std::chrono::duration_cast<Duration>(std::chrono::steady_clock::now() - origin_);
}

}  // namespace kestova
