#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kestova {

class EventPump;
class Pauses;
class ProgressDisplay;
class Prompter;
class WayOut;
class WindowLogic;

// The ends a program cannot refuse (a signal, a console event), handed to the way out for as long
// as this exists.
class EndRequests {
 public:
  virtual ~EndRequests() = default;
  // The windows and the robot library have ended: whatever waits for that may go on.
  virtual void Ended() {}
};

// The window system of the main window, from after a start-up that bound the loader until the
// binding goes: what the windows are shown with and how the process ends.
class ProgramWindows {
 public:
  virtual ~ProgramWindows() = default;

  // The main window's prompter and the progress strip of the innermost window.
  virtual Prompter& WindowPrompter() = 0;
  virtual ProgressDisplay& Progress() = 0;
  virtual std::unique_ptr<EndRequests> ListenForEnds(WayOut& way_out) = 0;
  // The pump the window's thread waits in for the loader's worker.
  virtual std::unique_ptr<EventPump> MakePump() = 0;
  // Runs the main window until it closes.
  virtual void RunTopLevel(WindowLogic& window) = 0;
  // The way out's end: every window goes as soon as nothing runs in it.
  virtual void EndWindows() = 0;
  // A close request while a command runs (the way out's close-when-done): the window that runs
  // it says that it closes when the command is done, and then closes.
  virtual void CloseWhenDone() = 0;
  // Ends the process at once with `exit_code`, under a robot-library call that never returned:
  // nothing unwinds and nothing waits for that call.
  virtual void EndProcess(int exit_code) = 0;
};

// What the windowed program's start-up (KestovaUtilitiesApp::Run) needs of the platform and the
// toolkit it runs on: how it was started, where it says what it has to say before any window
// exists, the boxes it asks in then, and the window system of the main window.
class ProgramView {
 public:
  virtual ~ProgramView() = default;

  struct Invocation {
    std::vector<std::string> arguments;  // after the program's name, UTF-8
    std::string program;                 // the name the usage text shows
    std::string executable;              // the running program's path; empty: not known
  };
  virtual Invocation HowStarted() = 0;
  // The binding's real time, from before the window system exists until after it has gone.
  virtual Pauses& RealTime() = 0;

  // Whether a box would reach a person.
  virtual bool WindowSystemAvailable() = 0;
  // Runs `ask` with a prompter that asks before the main window exists, and gives its answer.
  virtual bool AskAtStartUp(const std::function<bool(Prompter&)>& ask) = 0;
  // The usage, the version or the list of faults.
  virtual void TellOutput(const std::string& text) = 0;
  // A start-up failure as one line for whoever started the program (with the program's name in
  // front). `said_in_a_box`: a box has told it already (the question that offered Retry named
  // the loader's holder). True when nothing more is to be shown: no box follows, no question.
  virtual bool TellStarter(const std::string& line, bool said_in_a_box) = 0;
  // A start-up failure in a warning box: `error` without the program's name, `line` as
  // TellStarter was given it.
  virtual void ShowFailure(const std::string& error, const std::string& line) = 0;

  // The window system for the main window, or null when the program must end instead (after
  // saying why) with `exit_code`.
  virtual std::unique_ptr<ProgramWindows> OpenWindows(int& exit_code) = 0;
};

}  // namespace kestova
