#include "ui/qt/posix/EndSignals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <utility>

namespace kestova {
namespace {

constexpr std::array kEndSignals{SIGTERM, SIGINT, SIGHUP};

// The pipe's ends; -1 while no EndSignals exists.
int signal_pipe[2] = {-1, -1};

void OnEndSignal(int signal) {
  const int saved_errno = errno;
  const unsigned char number = static_cast<unsigned char>(signal);
  // A full pipe already holds a signal that will be handled: this one may be lost.
  [[maybe_unused]] const ssize_t written = write(signal_pipe[1], &number, 1);
  errno = saved_errno;
}

void SetAction(int signal, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  // A blocking call of the loader's worker goes on after the handler, not with EINTR.
  action.sa_flags = SA_RESTART;
  sigaction(signal, &action, nullptr);
}

}  // namespace

EndSignals::EndSignals(std::function<void(int signal)> on_signal)
    : on_signal_(std::move(on_signal)) {
  if (signal_pipe[0] >= 0 || pipe2(signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  notifier_ = std::make_unique<QSocketNotifier>(signal_pipe[0], QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { Drain(); });
  for (int signal : kEndSignals) SetAction(signal, &OnEndSignal);
}

EndSignals::~EndSignals() {
  if (notifier_ == nullptr) return;
  for (int signal : kEndSignals) SetAction(signal, SIG_DFL);
  notifier_.reset();
  close(signal_pipe[0]);
  close(signal_pipe[1]);
  signal_pipe[0] = signal_pipe[1] = -1;
}

void EndSignals::Drain() {
  unsigned char number = 0;
  while (read(signal_pipe[0], &number, 1) == 1) {
    if (on_signal_) on_signal_(number);
  }
}

}  // namespace kestova
