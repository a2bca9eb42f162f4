#include "ui/qt/QtPauses.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QObject>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <utility>

#include "ui/WayOut.h"

namespace kestova {
namespace {

// Short enough that the window repaints smoothly, long enough not to spin.
constexpr Pauses::Duration kRepaintSlice{20};
// The pump looks at its condition (and the worker at its clock) at least this often.
constexpr int kLookIntervalMs = 1000;

// A close request the operator made while input was dropped, not yet taken.
bool close_requested = false;

// The close box, Alt+F4 and the system menu's Close reach a window as a close event; Escape as a
// key.
bool IsCloseRequest(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Close) return watched->isWindowType() || watched->isWidgetType();
  if (event->type() != QEvent::KeyPress) return false;
  return static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape;
}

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
// A close request among the input is noted (NoteCloseRequest) before it is dropped.
class InputEater final : public QObject {
 public:
  InputEater() { QCoreApplication::instance()->installEventFilter(this); }
  ~InputEater() override { QCoreApplication::instance()->removeEventFilter(this); }
  InputEater(const InputEater&) = delete;
  InputEater& operator=(const InputEater&) = delete;

  // While a question of the way out is up, it must get the operator's answer.
  void Suspend(bool suspended) { suspended_ = suspended; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (suspended_ || !IsUserInput(event->type())) return false;
    if (IsCloseRequest(watched, event)) NoteCloseRequest();
    // A close request that is eaten must not read as granted either.
    event->ignore();
    return true;
  }

 private:
  bool suspended_ = false;
};

}  // namespace

void NoteCloseRequest() { close_requested = true; }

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
    // A close request during a command's pause (the wait after a printhead action) is the way
    // out's as one during a loader call is.
    if (std::exchange(close_requested, false)) {
      if (WayOut* way_out = WayOut::Installed()) way_out->OnCloseRequest();
    }
    const auto now = std::chrono::steady_clock::now();
    // The rest of the pause would only delay the end: the next loader call will not start.
    if (now >= end || WayOut::Ending()) return;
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
  // Its events end the wait for more, so that the condition is asked at least this often.
  QTimer look;
  look.start(kLookIntervalMs);
  close_requested = false;
  while (!done()) {
    // Returns after handling what arrived, or when Wake interrupts the wait.
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    if (!std::exchange(close_requested, false)) continue;
    if (WayOut* way_out = WayOut::Installed()) {
      eater.Suspend(true);
      way_out->OnCloseRequest();
      eater.Suspend(false);
    }
  }
}

void QtEventPump::Wake() {
  if (dispatcher_ != nullptr) dispatcher_->wakeUp();
}

Pauses::Duration QtPauses::Now() const {
  return std::chrono::duration_cast<Duration>(std::chrono::steady_clock::now() - origin_);
}

}  // namespace kestova
