// The windowed program's whole sequence (KestovaUtilitiesApp::Run) over a view that records what
// it was asked to say and show: what reaches the person who started the program, which boxes
// follow, and the main window's run with its way out.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "binding/EventPump.h"
#include "dialogs/KestovaUtilitiesApp.h"
#include "fixtures/FakePrompter.h"
#include "fixtures/FakeView.h"
#include "fixtures/IsolatedRegistry.h"
#include "fixtures/MainWindowIds.h"
#include "fixtures/ProgressRecorder.h"
#include "fixtures/VirtualPauses.h"
#include "ui/ProgramView.h"
#include "ui/WayOut.h"

namespace kestova::testing {
namespace {

// What the sequence did, in order.
struct RunLog {
  // Both tests compare this list as a whole, so a missing, extra or reordered step fails the case.
  std::vector<std::string> events;
  std::vector<std::string> starter_lines;
  std::string failure_error;
  // Stays empty when no failure box was shown, which the first test uses to decide whether there
  // is a line to check.
  std::string failure_line;
  std::wstring window_title;
};

class RecordingEnds final : public EndRequests {
 public:
  explicit RecordingEnds(RunLog& log) : log_(log) {}
  void Ended() override { log_.events.push_back("ended"); }

 private:
  RunLog& log_;
};

class RecordingWindows final : public ProgramWindows {
 public:
  // An end_with of 0 stands for leaving through Exit, so an outside end with status 0 cannot be
  // played here.
  RecordingWindows(RunLog& log, int end_with) : log_(log), end_with_(end_with) {}

  Prompter& WindowPrompter() override { return prompter_; }
  ProgressDisplay& Progress() override { return display_; }
  std::unique_ptr<EndRequests> ListenForEnds(WayOut& way_out) override {
    // Kept as a bare address so that RunTopLevel can request an end later. The sequence has to
    // call this function before RunTopLevel, and the WayOut has to live until the window's run is
    // over; with a non-zero end_with_ and no earlier call the pointer would still be null.
    way_out_ = &way_out;
    return std::make_unique<RecordingEnds>(log_);
  }
  std::unique_ptr<EventPump> MakePump() override { return std::make_unique<BlockingEventPump>(); }
  // The main window opens; an end from outside (end_with_), else Exit.
  void RunTopLevel(WindowLogic& window) override {
    log_.events.push_back("window");
    // Copied while the window logic is alive, because the test reads the title after Run has
    // returned.
    log_.window_title = window.Template().caption;
    FakeView view(window);
    view.Open();
    if (end_with_ != 0) {
      way_out_->RequestEnd(end_with_);
    } else {
      view.Click(kExit);
    }
  }
  void EndWindows() override { log_.events.push_back("end windows"); }
  void CloseWhenDone() override { log_.events.push_back("close when done"); }
  void EndProcess(int /*exit_code*/) override { log_.events.push_back("end process"); }

 private:
  RunLog& log_;
  int end_with_;
  WayOut* way_out_ = nullptr;
  FakePrompter prompter_;
  ProgressRecorder display_;
};

class RecordingView final : public ProgramView {
 public:
  RecordingView(std::vector<std::string> arguments, RunLog& log)
      : arguments_(std::move(arguments)), log_(log) {}

  Invocation HowStarted() override { return {arguments_, "prog", ""}; }
  Pauses& RealTime() override { return pauses_; }
  bool WindowSystemAvailable() override { return window_system; }
  bool AskAtStartUp(const std::function<bool(Prompter&)>& ask) override {
    // Logged before the question runs, so "ask" stands ahead of whatever the question leads to.
    // The answer comes from the scripted prompter and goes straight back to the sequence.
    log_.events.push_back("ask");
    return ask(asking);
  }
  void TellOutput(const std::string& /*text*/) override { log_.events.push_back("output"); }
  bool TellStarter(const std::string& line, bool /*said_in_a_box*/) override {
    log_.events.push_back("starter");
    log_.starter_lines.push_back(line);
    // The answer decides what follows: with false, the bad option's case expects a failure box
    // next and the missing library's case a question; with true, the line is the last event.
    return starter_reads_it;
  }
  void ShowFailure(const std::string& error, const std::string& line) override {
    log_.events.push_back("failure box");
    log_.failure_error = error;
    log_.failure_line = line;
  }
  std::unique_ptr<ProgramWindows> OpenWindows(int& exit_code) override {
    log_.events.push_back("open windows");
    // A non-zero value plays a system without a display: the status goes out through the reference
    // and null comes back, so no window object exists and the log stops at "open windows".
    if (no_display_exit != 0) {
      exit_code = no_display_exit;
      return nullptr;
    }
    return std::make_unique<RecordingWindows>(log_, end_with);
  }

  // The tests set these switches between construction and Run; the overrides read them at the
  // moment of the call.
  bool window_system = true;
  bool starter_reads_it = false;  // started from the desktop
  int no_display_exit = 0;
  int end_with = 0;
  FakePrompter asking;

 private:
  std::vector<std::string> arguments_;
  RunLog& log_;
  VirtualPauses pauses_;
};

using Events = std::vector<std::string>;

// Each row runs the whole sequence and checks the exit status together with the full event list.
// The same arguments appear with and without a starter that reads the line, which shows that the
// exit status stays the same (2 for the bad option, 1 for the missing library) while the steps
// after "starter" differ.
TEST(ProgramRunTest, AStartUpThatBindsNothingIsToldOnceAndEndsWithItsStatus) {
  const std::vector<std::string> no_library = {"--robot-library", "/nonexistent/libRobotLib.so"};
  const struct {
    const char* name;
    std::vector<std::string> arguments;
    bool starter_reads_it;
    int exit_code;
    Events events;
  } cases[] = {
      {"help", {"--help"}, false, 0, {"output"}},
      {"bad option on a terminal", {"--fast"}, true, 2, {"starter"}},
      {"bad option from the desktop", {"--fast"}, false, 2, {"starter", "failure box"}},
      {"no library on a terminal", no_library, true, 1, {"starter"}},
      // The direct link is offered in a box; No ends the program there.
      {"no library from the desktop", no_library, false, 1, {"starter", "ask"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    IsolatedRegistry registry;
    RunLog log;
    RecordingView view(c.arguments, log);
    view.starter_reads_it = c.starter_reads_it;
    // Used by the one row that asks. The others end before a question comes up.
    view.asking.answers = {Prompter::Answer::kNo};
    EXPECT_EQ(KestovaUtilitiesApp::Run(view), c.exit_code);
    EXPECT_EQ(log.events, c.events);
    for (const std::string& line : log.starter_lines) {
      EXPECT_TRUE(line.starts_with("Kestova Utilities: ")) << line;
    }
    // The failure box gets the bare error and the full line, which may differ by the program's
    // prefix alone. Rows without a box leave the line empty and skip this.
    if (!log.failure_line.empty()) {
      EXPECT_EQ(log.failure_line, "Kestova Utilities: " + log.failure_error);
    }
  }
}

// In the last row end_with 143 travels from RunTopLevel through RequestEnd(143): the windows are
// told to end, the listener hears "ended", and Run returns 143. Exit reaches "ended" without "end
// windows" and returns 0.
TEST(ProgramRunTest, TheMainWindowRunsAfterABindingAndItsEndIsTheProgramsEnd) {
  const struct {
    const char* name;
    int no_display_exit;
    int end_with;
    int exit_code;
    Events events;
  } cases[] = {
      {"no display", 1, 0, 1, {"open windows"}},
      {"exit", 0, 0, 0, {"open windows", "window", "ended"}},
      // A signal's end: the windows are told to go, and the status is the signal's.
      {"ended from outside", 0, 143, 143, {"open windows", "window", "end windows", "ended"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    IsolatedRegistry registry;
    RunLog log;
    // A virtual loader gives the sequence something to bind without a library file, so every row
    // gets as far as opening windows.
    RecordingView view({"--virtual-loader", "4200"}, log);
    view.no_display_exit = c.no_display_exit;
    view.end_with = c.end_with;
    EXPECT_EQ(KestovaUtilitiesApp::Run(view), c.exit_code);
    EXPECT_EQ(log.events, c.events);
    // Nobody takes the virtual loader for a real one.
    if (c.no_display_exit == 0) {
      EXPECT_EQ(log.window_title, L"Kestova Utilities \u2014 virtual loader");
    }
  }
}

}  // namespace
}  // namespace kestova::testing
