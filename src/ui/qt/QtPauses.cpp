#include "ui/qt/QtPauses.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QObject>
#include <QThread>
#include <algorithm>

namespace kestova {
namespace {

// Short enough that the window repaints smoothly, long enough not to spin.
constexpr Pauses::Duration kRepaintSlice{20};

bool IsUserInput(QEvent::Type type) {
  switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::Close:
      return true;
    default:
      return false;
  }
}

// Eats user input to every object of the application while it is installed. Queueing the input
// instead (as excluding it from event processing does) would deliver it after the command.
class InputEater final : public QObject {
 public:
  InputEater() { QCoreApplication::instance()->installEventFilter(this); }
  ~InputEater() override { QCoreApplication::instance()->removeEventFilter(this); }
  InputEater(const InputEater&) = delete;
  InputEater& operator=(const InputEater&) = delete;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    (void)watched;
    if (!IsUserInput(event->type())) return false;
    // A close request that is eaten must not read as granted either.
    event->ignore();
    return true;
  }
};

}  // namespace

void DropPendingInput() {
  if (QCoreApplication::instance() == nullptr) return;
  InputEater eater;
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

QtPauses::QtPauses()
    : origin_(std::chrono::steady_clock::now()), window_thread_(std::this_thread::get_id()) {}

void QtPauses::Pause(Duration duration) {
  if (std::this_thread::get_id() != window_thread_) {
    if (duration.count() > 0) std::this_thread::sleep_for(duration);
    return;
  }
  const auto end = std::chrono::steady_clock::now() + duration;
  for (;;) {
    DropPendingInput();
    const auto now = std::chrono::steady_clock::now();
    if (now >= end) return;
    const auto left = std::chrono::duration_cast<Duration>(end - now);
    QThread::msleep(static_cast<unsigned long>(
        std::max<Duration>(Duration{1}, std::min(left, kRepaintSlice)).count()));
  }
}

// The virtual loader spends a blocked request's time here; the window repaints meanwhile too.
void QtPauses::Elapse(Duration duration) { Pause(duration); }

QtEventPump::QtEventPump() : dispatcher_(QAbstractEventDispatcher::instance()) {}

void QtEventPump::WaitUntil(const std::function<bool()>& done) {
  InputEater eater;
  while (!done()) {
    // Returns after handling what arrived, or when Wake interrupts the wait.
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
}

void QtEventPump::Wake() {
  if (dispatcher_ != nullptr) dispatcher_->wakeUp();
}

Pauses::Duration QtPauses::Now() const {
  return std::chrono::duration_cast<Duration>(std::chrono::steady_clock::now() - origin_);
}

}  // namespace kestova
