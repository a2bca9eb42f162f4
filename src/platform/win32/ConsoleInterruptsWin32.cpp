#include <windows.h>

#include <atomic>
#include <cstring>

#include "platform/ConsoleInterrupts.h"

namespace kestova {
namespace {

// Windows kills a process a few seconds after its console window was closed; the program gets
// this long to stop at its next safe point and end on its own.
constexpr DWORD kCloseGrace = 4500;

std::atomic<int> interrupts{0};
const char* first_text = "";
const char* final_text = "";
int final_status = 1;
// Set once the first interrupt is to end the process: its notice.
std::atomic<const char*> at_first_text{nullptr};
// Set when the object goes, that is when the program has stopped.
HANDLE stopped_event = nullptr;

void WriteText(const char* text) {
  const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  if (error == nullptr || error == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(error, text, static_cast<DWORD>(std::strlen(text)), &written, nullptr);
}

// Runs on a thread of its own that the system starts for each console event.
BOOL WINAPI OnConsoleEvent(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) {
    return FALSE;
  }
  if (const char* text = at_first_text.load(); text != nullptr) {
    WriteText(text);
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(final_status));
    return TRUE;
  }
  if (interrupts.fetch_add(1) == 0) {
    WriteText(first_text);
    // Returning from a close event ends the process: wait for the program to stop first.
    if (event == CTRL_CLOSE_EVENT && stopped_event != nullptr) {
      WaitForSingleObject(stopped_event, kCloseGrace);
    }
    return TRUE;
  }
  WriteText(final_text);
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(final_status));
  return TRUE;
}

}  // namespace

ConsoleInterrupts::ConsoleInterrupts(const char* first_notice, const char* final_notice,
                                     int exit_status) {
  interrupts = 0;
  at_first_text = nullptr;
  first_text = first_notice;
  final_text = final_notice;
  final_status = exit_status;
  stopped_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

ConsoleInterrupts::~ConsoleInterrupts() {
  if (stopped_event != nullptr) SetEvent(stopped_event);
  SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
  // The event stays: a handler thread may still be waiting on it.
}

bool ConsoleInterrupts::IsRequested() const { return interrupts.load() > 0; }

// The console's close event has a grace of the system's own, after which the system ends the
// process; the console's interrupts are the only requests a console program gets.
bool ConsoleInterrupts::IsTermination() const { return false; }

void ConsoleInterrupts::EndAtTermination(const char* /*notice*/, const char* /*final_notice*/,
                                         int /*exit_status*/, unsigned /*grace_seconds*/) {}

void ConsoleInterrupts::SetEndNotice(const char* /*notice*/) {}

void ConsoleInterrupts::EndAtFirst(const char* notice) { at_first_text = notice; }

}  // namespace kestova
