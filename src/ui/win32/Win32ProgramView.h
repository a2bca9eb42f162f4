#pragma once

#include <functional>
#include <memory>
#include <string>

#include "ui/ProgramView.h"

namespace kestova {

// The Windows program's side of the start-up: the command line and console it was started with,
// its boxes, and the window system of the main window. A failure is told in one place: on the
// console the program was started from where there is one, else in a box.
class Win32ProgramView final : public ProgramView {
 public:
  Win32ProgramView();
  ~Win32ProgramView() override;
  Win32ProgramView(const Win32ProgramView&) = delete;
  Win32ProgramView& operator=(const Win32ProgramView&) = delete;

  Invocation HowStarted() override;
  Pauses& RealTime() override;
  bool WindowSystemAvailable() override { return true; }
  bool AskAtStartUp(const std::function<bool(Prompter&)>& ask) override;
  void TellOutput(const std::string& text) override;
  bool TellStarter(const std::string& line, bool said_in_a_box) override;
  void ShowFailure(const std::string& error, const std::string& line) override;
  std::unique_ptr<ProgramWindows> OpenWindows(int& exit_code) override;

 private:
  std::unique_ptr<Pauses> pauses_;
};

}  // namespace kestova
