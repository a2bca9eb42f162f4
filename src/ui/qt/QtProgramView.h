#pragma once

#include <functional>
#include <memory>
#include <string>

#include "ui/ProgramView.h"

namespace kestova {

// The Qt program's side of the start-up: the command line and the terminal it was started from,
// boxes that make the application object for themselves while there is none, and the window
// system of the main window. A failure goes to standard error always (whoever started the
// program from a terminal reads it there) and, where a window system is at hand, also in a box.
class QtProgramView final : public ProgramView {
 public:
  // `argc` and `argv` are main's: the application objects take their options from them.
  QtProgramView(int& argc, char** argv, std::string version);
  ~QtProgramView() override;
  QtProgramView(const QtProgramView&) = delete;
  QtProgramView& operator=(const QtProgramView&) = delete;

  Invocation HowStarted() override;
  Pauses& RealTime() override;
  bool WindowSystemAvailable() override;
  bool AskAtStartUp(const std::function<bool(Prompter&)>& ask) override;
  void TellOutput(const std::string& text) override;
  bool TellStarter(const std::string& line, bool said_in_a_box) override;
  void ShowFailure(const std::string& error, const std::string& line) override;
  std::unique_ptr<ProgramWindows> OpenWindows(int& exit_code) override;

 private:
  int& argc_;
  char** argv_;
  std::string version_;
  // Before the window system: a library that does not load is reported without one.
  std::unique_ptr<Pauses> pauses_;
};

}  // namespace kestova
