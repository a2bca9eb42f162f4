#pragma once

#include <windows.h>

#include <functional>
#include <string>

namespace kestova {

// What the windowed program needs of its own process and of the console it was started from.

// The running program's path; empty when the system does not say.
std::wstring ExecutablePath();

// Restart support only (no recovery of unsaved work: the tool has none): after a crash, a hang,
// an update or a reboot the system starts the program again with the same options.
void RegisterForRestart();

// Text for the person who started the program: the standard handle it was given (`which`: a
// file, a pipe, a console), else the console of the program that started it. False when there is
// neither, as when it was started from the desktop.
bool WriteToStarter(DWORD which, const std::wstring& text);

// Console events (the program has a console when it was given or attached to one) as the end
// that cannot be refused. The system calls the handler on a thread of its own: the request
// travels to the thread that made this as a message to a window of its own, which every message
// loop of that thread dispatches (the pumps, the dialogs' and the message boxes' modal loops),
// and `request_end` is called there with the status of a program that Ctrl+C or a closed
// console ended.
class ConsoleEnd {
 public:
  explicit ConsoleEnd(std::function<void(int exit_code)> request_end);
  ~ConsoleEnd();
  ConsoleEnd(const ConsoleEnd&) = delete;
  ConsoleEnd& operator=(const ConsoleEnd&) = delete;

  // The program has ended its windows and the library: a closing console may go.
  void Ended();

 private:
  static BOOL WINAPI Handler(DWORD event);
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

  inline static ConsoleEnd* instance_ = nullptr;
  std::function<void(int)> request_end_;
  HWND window_ = nullptr;
  HANDLE ended_ = nullptr;
};

}  // namespace kestova
