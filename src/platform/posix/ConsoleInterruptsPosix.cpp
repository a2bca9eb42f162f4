#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/ConsoleInterrupts.h"

namespace kestova {
namespace {

constexpr std::array<int, 3> kSignals{SIGINT, SIGTERM, SIGHUP};

// What the handler reads. Set before the handler is installed; a lock-free atomic is safe to
// touch from a signal handler.
std::atomic<int> interrupts{0};
const char* first_text = "";
std::size_t first_length = 0;
const char* final_text = "";
std::size_t final_length = 0;
int final_status = 1;
// Set once the first interrupt is to end the process: its notice.
std::atomic<const char*> at_first_text{nullptr};
std::array<struct sigaction, kSignals.size()> previous{};

// The system's request to end (SIGTERM), once EndAtTermination has set it up.
std::atomic<bool> termination_handled{false};
std::atomic<bool> terminated{false};
const char* termination_text = "";
const char* termination_end_text = "";
int termination_status = 1;
unsigned termination_grace = 0;
// The end notice that replaces termination_end_text; null: that one.
std::atomic<const char*> end_notice{nullptr};
struct sigaction previous_alarm {};

void WriteAll(const char* text, std::size_t length) {
  while (length > 0) {
    const ssize_t written = write(STDERR_FILENO, text, length);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    text += written;
    length -= static_cast<std::size_t>(written);
  }
}

[[noreturn]] void EndNowAtTermination() {
  const char* notice = at_first_text.load();
  if (notice == nullptr) notice = end_notice.load();
  if (notice == nullptr) notice = termination_end_text;
  WriteAll(notice, std::strlen(notice));
  _exit(termination_status);
}

// The grace after the system's request to end has run out.
extern "C" void OnTerminationGraceOver(int) { EndNowAtTermination(); }

// SIGTERM once EndAtTermination set it up: asked once, it does not wait for a second one.
void OnTermination() {
  if (at_first_text.load() != nullptr || terminated.exchange(true)) EndNowAtTermination();
  interrupts.fetch_add(1);
  WriteAll(termination_text, std::strlen(termination_text));
  alarm(termination_grace);
}

extern "C" void OnInterrupt(int signal_number) {
  const int saved_errno = errno;
  if (signal_number == SIGTERM && termination_handled.load()) {
    OnTermination();
    errno = saved_errno;
    return;
  }
  if (const char* text = at_first_text.load(); text != nullptr) {
    WriteAll(text, std::strlen(text));
    _exit(final_status);
  }
  if (interrupts.fetch_add(1) == 0) {
    WriteAll(first_text, first_length);
    errno = saved_errno;
    return;
  }
  WriteAll(final_text, final_length);
  _exit(final_status);
}

}  // namespace

ConsoleInterrupts::ConsoleInterrupts(const char* first_notice, const char* final_notice,
                                     int exit_status) {
  interrupts = 0;
  at_first_text = nullptr;
  termination_handled = false;
  terminated = false;
  end_notice = nullptr;
  first_text = first_notice;
  first_length = std::strlen(first_notice);
  final_text = final_notice;
  final_length = std::strlen(final_notice);
  final_status = exit_status;
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  for (int signal_number : kSignals) sigaddset(&action.sa_mask, signal_number);
  // Reads of the terminal go on after the first interrupt: the command stops at its next safe
  // point, not inside a call.
  action.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < kSignals.size(); ++i) sigaction(kSignals[i], &action, &previous[i]);
}

ConsoleInterrupts::~ConsoleInterrupts() {
  for (std::size_t i = 0; i < kSignals.size(); ++i) sigaction(kSignals[i], &previous[i], nullptr);
  if (termination_handled.exchange(false)) {
    // The program has ended on its own: the grace's end must not come after it.
    alarm(0);
    sigaction(SIGALRM, &previous_alarm, nullptr);
  }
}

bool ConsoleInterrupts::IsRequested() const { return interrupts.load() > 0; }

bool ConsoleInterrupts::IsTermination() const { return terminated.load(); }

void ConsoleInterrupts::EndAtTermination(const char* notice, const char* final_notice,
                                         int exit_status, unsigned grace_seconds) {
  termination_text = notice;
  termination_end_text = final_notice;
  termination_status = exit_status;
  termination_grace = grace_seconds;
  struct sigaction action {};
  action.sa_handler = OnTerminationGraceOver;
  sigemptyset(&action.sa_mask);
  sigaction(SIGALRM, &action, &previous_alarm);
  termination_handled = true;
}

void ConsoleInterrupts::SetEndNotice(const char* notice) { end_notice = notice; }

void ConsoleInterrupts::EndAtFirst(const char* notice) { at_first_text = notice; }

}  // namespace kestova
