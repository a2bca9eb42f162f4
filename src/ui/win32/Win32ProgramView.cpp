#include "ui/win32/Win32ProgramView.h"

#include <windows.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/Console.h"
#include "platform/WideText.h"
#include "platform/win32/ProgramConsole.h"
#include "steps/StepTexts.h"
#include "ui/WayOut.h"
#include "ui/win32/Win32Pauses.h"
#include "ui/win32/Win32Prompter.h"
#include "ui/win32/Win32View.h"

namespace kestova {
namespace {

// On the starter's console, else in a box.
void Tell(DWORD which, const std::wstring& text, UINT icon) {
  if (WriteToStarter(which, text)) return;
  MessageBoxW(nullptr, text.c_str(), step_text::kAppName, MB_OK | MB_TASKMODAL | icon);
}

class ConsoleEnds final : public EndRequests {
 public:
  explicit ConsoleEnds(WayOut& way_out)
      : console_end_([&way_out](int exit_code) { way_out.RequestEnd(exit_code); }) {}
  void Ended() override { console_end_.Ended(); }

 private:
  ConsoleEnd console_end_;
};

class Win32Windows final : public ProgramWindows {
 public:
  Win32Windows() : display_(step_text::kAppName) {}

  Prompter& WindowPrompter() override { return prompter_; }
  ProgressDisplay& Progress() override { return display_; }
  std::unique_ptr<EndRequests> ListenForEnds(WayOut& way_out) override {
    return std::make_unique<ConsoleEnds>(way_out);
  }
  std::unique_ptr<EventPump> MakePump() override { return std::make_unique<Win32EventPump>(); }
  void RunTopLevel(WindowLogic& window) override {
    Win32View view(window, nullptr);
    view.Run();
  }
  void EndWindows() override { Win32View::EndWindows(); }
  void CloseWhenDone() override {
    if (Win32View* view = Win32View::Innermost()) view->CloseWhenDone();
  }
  // Without the library's detach running into the lock that the stuck call may hold.
  void EndProcess(int exit_code) override {
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(exit_code));
  }

 private:
  Win32Prompter prompter_;
  Win32ProgressDisplay display_;
};

}  // namespace

Win32ProgramView::Win32ProgramView() : pauses_(std::make_unique<Win32Pauses>()) {}

Win32ProgramView::~Win32ProgramView() = default;

ProgramView::Invocation Win32ProgramView::HowStarted() {
  const std::wstring executable = ExecutablePath();
  const std::string program = ToUtf8(std::filesystem::path(executable).filename().wstring());
  Invocation call;
  call.arguments = CommandLineArguments(0, nullptr);
  call.program = program.empty() ? "Kestova Utilities.exe" : program;
  call.executable = ToUtf8(executable);
  return call;
}

Pauses& Win32ProgramView::RealTime() { return *pauses_; }

bool Win32ProgramView::AskAtStartUp(const std::function<bool(Prompter&)>& ask) {
  Win32Prompter asking;
  return ask(asking);
}

void Win32ProgramView::TellOutput(const std::string& text) {
  Tell(STD_OUTPUT_HANDLE, FromUtf8(text), MB_ICONINFORMATION);
}

bool Win32ProgramView::TellStarter(const std::string& line, bool said_in_a_box) {
  return said_in_a_box || WriteToStarter(STD_ERROR_HANDLE, FromUtf8(line + "\n"));
}

void Win32ProgramView::ShowFailure(const std::string& /*error*/, const std::string& line) {
  MessageBoxW(nullptr, FromUtf8(line + "\n").c_str(), step_text::kAppName,
              MB_OK | MB_TASKMODAL | MB_ICONWARNING);
}

std::unique_ptr<ProgramWindows> Win32ProgramView::OpenWindows(int& /*exit_code*/) {
  RegisterForRestart();
  return std::make_unique<Win32Windows>();
}

}  // namespace kestova
