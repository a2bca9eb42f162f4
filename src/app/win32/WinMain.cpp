// The Windows program: the shared start-up, then the main window in the Win32 view.
#include <windows.h>
// After windows.h, which they build on.
#include <commctrl.h>

#include <filesystem>
#include <string>
#include <vector>

#include "dialogs/KestovaUtilitiesApp.h"
#include "platform/Console.h"
#include "platform/DynamicLibrary.h"
#include "platform/WideText.h"
#include "steps/StepTexts.h"
#include "ui/WayOut.h"
#include "ui/win32/Win32Pauses.h"
#include "ui/win32/Win32Prompter.h"
#include "ui/win32/Win32View.h"

namespace kestova {
namespace {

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

// Restart support only (no recovery of unsaved work: the tool has none): after a crash, a hang,
// an update or a reboot the system starts the program again with the same options.
void RegisterForRestart() {
  const std::wstring arguments = ArgumentsAsGiven();
  RegisterApplicationRestart(
      arguments.empty() || arguments.size() >= RESTART_MAX_CMD_LINE ? nullptr : arguments.c_str(),
      0);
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

// Text for the person who started the program: the standard handle it was given (a file, a
// pipe, a console), else the console of the program that started it. False when there is neither,
// as when it was started from the desktop.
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

void Tell(DWORD which, const std::wstring& text, UINT icon) {
  if (WriteToStarter(which, text)) return;
  MessageBoxW(nullptr, text.c_str(), step_text::kAppName, MB_OK | MB_TASKMODAL | icon);
}

// The status the system gives a program that Ctrl+C or a closed console ended.
constexpr int kConsoleEndExit = static_cast<int>(0xC000013AL);
constexpr UINT kEndRequestMessage = WM_APP + 1;

// Console events (the program has a console when it was given or attached to one) as the end
// that cannot be refused. The system calls the handler on a thread of its own: the request
// travels to the window's thread as a message to a window of its own, which every message loop
// of that thread dispatches (the pumps, the dialogs' and the message boxes' modal loops).
class ConsoleEnd {
 public:
  explicit ConsoleEnd(WayOut& way_out) : way_out_(way_out) {
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = &WindowProc;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = kClassName;
    RegisterClassW(&window_class);
    window_ = CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
    ended_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (window_ == nullptr) return;
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    instance_ = this;
    SetConsoleCtrlHandler(&Handler, TRUE);
  }
  ~ConsoleEnd() {
    SetConsoleCtrlHandler(&Handler, FALSE);
    instance_ = nullptr;
    if (window_ != nullptr) DestroyWindow(window_);
    if (ended_ != nullptr) CloseHandle(ended_);
  }
  ConsoleEnd(const ConsoleEnd&) = delete;
  ConsoleEnd& operator=(const ConsoleEnd&) = delete;

  // The program has ended its windows and the library: a closing console may go.
  void Ended() {
    if (ended_ != nullptr) SetEvent(ended_);
  }

 private:
  static constexpr wchar_t kClassName[] = L"KestovaConsoleEnd";

  static BOOL WINAPI Handler(DWORD event) {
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

  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == kEndRequestMessage) {
      auto* self = reinterpret_cast<ConsoleEnd*>(GetWindowLongPtrW(window, GWLP_USERDATA));
      if (self != nullptr) self->way_out_.RequestEnd(kConsoleEndExit);
      return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
  }

  inline static ConsoleEnd* instance_ = nullptr;
  WayOut& way_out_;
  HWND window_ = nullptr;
  HANDLE ended_ = nullptr;
};

}  // namespace
}  // namespace kestova

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  using kestova::KestovaUtilitiesApp;
  // The tool runs as administrator: nothing it or the system loads by name may come from the
  // current folder or PATH.
  kestova::RestrictLibrarySearch();
  INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_WIN95_CLASSES};
  InitCommonControlsEx(&controls);

  const std::wstring executable = kestova::ExecutablePath();
  const std::string program =
      kestova::ToUtf8(std::filesystem::path(executable).filename().wstring());
  kestova::Win32Pauses pauses;
  // Another program holds the loader: a box names it and offers to try again.
  const auto retry_when_held = [](const std::string& error) {
    kestova::Win32Prompter asking;
    return KestovaUtilitiesApp::AskRetryWhenHeld(asking, error);
  };
  kestova::StartUpResult started = KestovaUtilitiesApp::StartUp(
      kestova::CommandLineArguments(0, nullptr),
      program.empty() ? "Kestova Utilities.exe" : program, kestova::ToUtf8(executable), pauses,
      /*direct_link_only=*/false, retry_when_held);
  if (started.binding == nullptr) {
    const std::wstring line = kestova::FromUtf8(kestova::ErrorLine(started.TerminalError()) + "\n");
    if (started.error.empty()) {
      kestova::Tell(STD_OUTPUT_HANDLE, kestova::FromUtf8(started.output), MB_ICONINFORMATION);
      return started.exit_code;
    }
    // From a console the line says how to go on without the robot library; from the desktop a
    // box asks whether to.
    // After Cancel in the box that named the program holding the loader, nothing more to say.
    if (started.loader_held) return started.exit_code;
    if (!started.offer_direct_link || kestova::WriteToStarter(STD_ERROR_HANDLE, line)) {
      if (!started.offer_direct_link) kestova::Tell(STD_ERROR_HANDLE, line, MB_ICONWARNING);
      return started.exit_code;
    }
    kestova::Win32Prompter asking;
    if (!KestovaUtilitiesApp::OfferDirectLink(asking, started.error)) return started.exit_code;
    started = KestovaUtilitiesApp::StartUp(kestova::CommandLineArguments(0, nullptr),
                                           program.empty() ? "Kestova Utilities.exe" : program,
                                           kestova::ToUtf8(executable), pauses,
                                           /*direct_link_only=*/true, retry_when_held);
    if (started.binding == nullptr) {
      if (started.loader_held) return started.exit_code;
      kestova::Tell(STD_ERROR_HANDLE, kestova::FromUtf8(kestova::ErrorLine(started.error) + "\n"),
                    MB_ICONWARNING);
      return started.exit_code;
    }
  }

  kestova::RegisterForRestart();
  kestova::Win32Prompter prompter;
  kestova::Win32ProgressDisplay display(kestova::step_text::kAppName);
  kestova::CommandProgress progress(&display);
  prompter.SetProgress(&progress);
  started.binding->TellPausesTo(progress);
  // A stuck robot-library call is left where it is: the process ends under it, without the
  // library's detach running into the lock that call may hold.
  kestova::WayOut way_out(prompter, &progress, kestova::step_text::kAppName, [](int exit_code) {
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(exit_code));
  });
  way_out.SetEndHandler([] { kestova::Win32View::EndWindows(); });
  kestova::ConsoleEnd console_end(way_out);
  kestova::Win32EventPump pump;
  started.binding->RunLoaderCallsOn(pump, &way_out);
  KestovaUtilitiesApp::RunMainWindow(started.binding->Seams(), prompter,
                                     [](kestova::WindowLogic& window) {
                                       kestova::Win32View view(window, nullptr);
                                       view.Run();
                                     });
  // While the pump it waits in still exists.
  started.binding->EndWorker();
  console_end.Ended();
  return way_out.EndRequested() ? way_out.EndExitCode() : 0;
}
