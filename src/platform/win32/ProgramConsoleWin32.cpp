#include <windows.h>

#include <string>
#include <utility>

#include "platform/WideText.h"
#include "platform/win32/ProgramConsole.h"

namespace kestova {
namespace {

// The command line without the program's name, exactly as the program was given it.
std::wstring ArgumentsAsGiven() {
  const wchar_t* line = GetCommandLineW();
  if (*line == L'"') {
    ++line;
    while (*line != L'\0' && *line != L'"') ++line;
    if (*line == L'"') ++line;
  } else {
    while (*line != L'\0' && *line != L' ' && *line != L'\t') ++line;
  }
  while (*line == L' ' || *line == L'\t') ++line;
  return line;
}

bool WriteTo(HANDLE handle, const std::wstring& text) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return false;
  DWORD mode = 0;
  DWORD written = 0;
  if (GetConsoleMode(handle, &mode)) {
    return WriteConsoleW(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) !=
           FALSE;
  }
  const std::string bytes = ToUtf8(text);
  return WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) !=
         FALSE;
}

// The status the system gives a program that Ctrl+C or a closed console ended.
constexpr int kConsoleEndExit = static_cast<int>(0xC000013AL);
constexpr UINT kEndRequestMessage = WM_APP + 1;
constexpr wchar_t kConsoleEndClass[] = L"KestovaConsoleEnd";

}  // namespace

std::wstring ExecutablePath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

void RegisterForRestart() {
  const std::wstring arguments = ArgumentsAsGiven();
  RegisterApplicationRestart(
      arguments.empty() || arguments.size() >= RESTART_MAX_CMD_LINE ? nullptr : arguments.c_str(),
      0);
}

bool WriteToStarter(DWORD which, const std::wstring& text) {
  if (WriteTo(GetStdHandle(which), text)) return true;
  if (!AttachConsole(ATTACH_PARENT_PROCESS)) return false;
  HANDLE console =
      CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  const bool written = WriteTo(console, L"\r\n" + text);
  if (console != INVALID_HANDLE_VALUE) CloseHandle(console);
  return written;
}

ConsoleEnd::ConsoleEnd(std::function<void(int exit_code)> request_end)
    : request_end_(std::move(request_end)) {
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = &WindowProc;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = kConsoleEndClass;
  RegisterClassW(&window_class);
  window_ = CreateWindowExW(0, kConsoleEndClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                            GetModuleHandleW(nullptr), nullptr);
  ended_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (window_ == nullptr) return;
  SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  instance_ = this;
  SetConsoleCtrlHandler(&Handler, TRUE);
}

ConsoleEnd::~ConsoleEnd() {
  SetConsoleCtrlHandler(&Handler, FALSE);
  instance_ = nullptr;
  if (window_ != nullptr) DestroyWindow(window_);
  if (ended_ != nullptr) CloseHandle(ended_);
}

void ConsoleEnd::Ended() {
  if (ended_ != nullptr) SetEvent(ended_);
}

BOOL WINAPI ConsoleEnd::Handler(DWORD event) {
  ConsoleEnd* self = instance_;
  if (self == nullptr) return FALSE;
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      PostMessageW(self->window_, kEndRequestMessage, 0, 0);
      return TRUE;
    case CTRL_CLOSE_EVENT:
      PostMessageW(self->window_, kEndRequestMessage, 0, 0);
      // The system ends the process once this returns (or its own limit passes): the windows
      // and the library end first.
      WaitForSingleObject(self->ended_, INFINITE);
      return TRUE;
    default:
      return FALSE;
  }
}

LRESULT CALLBACK ConsoleEnd::WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == kEndRequestMessage) {
    auto* self = reinterpret_cast<ConsoleEnd*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self != nullptr) self->request_end_(kConsoleEndExit);
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace kestova
