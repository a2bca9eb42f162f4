#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "binding/CommandLineOptions.h"
#include "cli/CliParser.h"
#include "cli/CliTestSupport.h"
#include "cli/KestovaCli.h"
#include "dialogs/CalibratePositionsDialog.h"
#include "dialogs/DriveConfigDialog.h"
#include "dialogs/MainDialog.h"
#include "fixtures/CalibrationDialogIds.h"
#include "fixtures/FakePrompter.h"
#include "fixtures/FakeView.h"
#include "fixtures/FirmwareFile.h"
#include "fixtures/HangClockPump.h"
#include "fixtures/HelpLayout.h"
#include "fixtures/IsolatedRegistry.h"
#include "fixtures/MainWindowIds.h"
#include "fixtures/SessionRigs.h"
#include "fixtures/TempDirectory.h"
#include "fixtures/TwoLoaderBus.h"
#include "fixtures/WindowRigs.h"
#include "loader/KestovaLoader.h"
#include "platform/ConsoleInterrupts.h"
#include "platform/WideText.h"
#include "platform/WindowsError.h"
#include "sim/VirtualLoader.h"
#include "usb/LoaderPort.h"

#ifndef _WIN32
#include <sys/resource.h>
#endif

namespace kestova::testing {
namespace {

// The whole program, binding as its options say: the virtual loader in any case, options with
// their value after "=", and a robot library that does not load.
TEST(KestovaCliTest, RunBindsWhatTheOptionsName) {
  IsolatedRegistry registry;  // the virtual loader remembers nothing of another run
  VirtualPauses pauses;
  std::istringstream in;
  std::ostringstream out, err;
  KestovaCli cli(CliConsole{in, out, err, false, false, pauses});
  EXPECT_EQ(cli.Run({"--virtual-loader=SE3", "identify", "--json"}, ""), 0) << err.str();
  EXPECT_EQ(Json::parse(out.str()).at("model"), "Kestova SE-3");
  out.str("");
  EXPECT_EQ(cli.Run({"identify", "--virtual-loader", "4200"}, ""), 0) << err.str();
  EXPECT_NE(out.str().find("Kestova 4200"), std::string::npos);
  // The trace of the run names what reached the loader.
  TemporaryFile trace("trace.txt");
  out.str("");
  EXPECT_EQ(cli.Run({"--virtual-loader", "4200", "--trace=" + trace.path(), "offsets", "show"}, ""),
            0);
  EXPECT_NE(trace.Read().find("RobotLib_Initialize"), std::string::npos);
  EXPECT_NE(trace.Read().find("RobotLib_Destroy"), std::string::npos);
  out.str("");
  err.str("");
  EXPECT_EQ(cli.Run({"--robot-library", "/nonexistent/libRobotLib.so", "identify"}, ""), 1);
  EXPECT_TRUE(out.str().empty());
  EXPECT_EQ(err.str().rfind("kestova: ", 0), 0u);
}

TEST(KestovaCliTest, NoLoaderIsExitStatusThree) {
  for (int robots : {0, 2}) {
    sim::VirtualLoaderConfig config;
    config.robot_count = robots;
    CliRig rig(k4200Model, config);
    EXPECT_EQ(rig.Run({"identify", "--json"}), 3);
    // A terminal's next step without a loader is an option.
    const std::string text = robots == 0
                                 ? "Failed to find any robots; see that the loader is switched "
                                   "on and its USB cable is in at both ends, or, to try the tool "
                                   "without hardware, add --virtual-loader 4200"
                                 : "Multiple loaders detected. Only one at a time is allowed";
    EXPECT_EQ(rig.err.str(), "kestova: " + text + "\n");
    // A script that asked for JSON still gets one document.
    EXPECT_EQ(rig.Document(), FailureDocument("kestova-identify", text, 3));
  }
}

// A failed robot-library call is told as the library's: the reason the windows give first, then
// the call, its code and the library's text, and one next step: the direct link where the command
// works over it and the library could not list the robots, a new installation where the library
// has no text for its own code, the loader's power and cable otherwise. A failed enumeration is
// no missing loader: the status is 1, not 3.
TEST(KestovaCliTest, AFailedRobotLibraryCallIsToldAsTheLibrarysWithOneNextStep) {
  struct Case {
    std::vector<std::string> command;
    void (*fault)(sim::Faults&);
    std::string text;
  };
  const std::string busy = "The robot is busy";
  const Case cases[] = {
      {{"identify"},
       [](sim::Faults& f) { f.library_failure = 503; },
       "Failed to find any robots - " + busy +
           "; the robot library failed in RobotLib_EnumRobots with code 503: the direct link "
           "reaches the loader without it, add --direct-link"},
      {{"--yes", "align"},
       [](sim::Faults& f) { f.library_failure = 503; },
       "Failed to find any robots - " + busy +
           "; the robot library failed in RobotLib_EnumRobots with code 503: see that the loader "
           "is switched on and its USB cable is in at both ends, then try "
           "again"},
      {{"status"},
       [](sim::Faults& f) { f.library_failure = 7; },
       "Failed to find any robots - robot library error 7; the robot library failed in "
       "RobotLib_EnumRobots with code 7, which it has no text for: install the maker's robot "
       "library again"},
      {{"--yes", "clean"},
       [](sim::Faults& f) { f.never_ready = true; },
       "Clean printhead operation failed - " + busy +
           "; the robot library failed in RobotLib_SystemAction with code 503: see that the "
           "loader is switched on and its USB cable is in at both ends, then try again"},
      // The loader's own error code: the loader is what to see to, not the cable.
      {{"--yes", "align"},
       [](sim::Faults& f) { f.sticky_error = true; },
       "Align printhead operation failed - The picker is jammed - service required; the robot "
       "library failed in RobotLib_SystemAction with code 40: the loader itself reports this; see "
       "to it at the loader as the text says, then try again"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command.back());
    CliRig rig(k4200Model);
    c.fault(rig.loader.faults());
    std::vector<std::string> arguments = c.command;
    arguments.push_back("--json");
    EXPECT_EQ(rig.Run(arguments), 1);
    EXPECT_NE(rig.err.str().find("kestova: " + c.text + "\n"), std::string::npos) << rig.err.str();
    EXPECT_EQ(rig.Document()["error"], c.text);
  }
}

// Without a terminal and without --yes nothing waits for an answer: the command is refused
// before it touches the loader.
TEST(KestovaCliTest, QuestionsWithoutATerminalRefuseInsteadOfHanging) {
  const std::vector<std::string> commands[] = {
      {"offsets", "factory"}, {"clean"}, {"align"}, {"calibrate-height"}};
  for (const auto& command : commands) {
    SCOPED_TRACE(command.front());
    CliRig rig(k4200Model);
    EXPECT_EQ(rig.Run(command), 2);
    EXPECT_NE(rig.err.str().find("give --yes"), std::string::npos);
    EXPECT_TRUE(rig.loader.ReceivedFrames().empty());
    for (const auto& entry : rig.loader.Trace()) {
      EXPECT_EQ(entry.text.find("SystemAction"), std::string::npos);
    }
    // Said no at the terminal, in any of its words: the same.
    for (const char* no : {"q\n", "n\n", "no\n", "\n", "what\nno\n"}) {
      SCOPED_TRACE(no);
      EXPECT_EQ(rig.Run(command, /*terminal=*/true, no), 2);
      EXPECT_NE(rig.err.str().find("[y/N]"), std::string::npos);
      EXPECT_NE(rig.err.str().find("stopped: not confirmed"), std::string::npos);
      EXPECT_TRUE(rig.loader.ReceivedFrames().empty());
      for (const auto& entry : rig.loader.Trace()) {
        EXPECT_EQ(entry.text.find("SystemAction"), std::string::npos);
      }
    }
  }

  // A restore that needs a disc and finds none cancels the disc prompt without a terminal.
  CliRig rig(k4200Model);
  rig.loader.state().right_bin_discs = 0;
  ASSERT_EQ(rig.Run({"offsets", "show", "--json"}), 0);
  Json document = rig.Document();
  document["offsets"]["printer"] = 7;
  TemporaryFile file("nodisc.json");
  file.Write(document.dump());
  EXPECT_EQ(rig.Run({"--yes", "offsets", "restore", file.path(), "--json"}), 1);
  // At a terminal nothing is clicked.
  EXPECT_NE(rig.err.str().find("Calibrate Picker Positions: Place a disc in the right bin\n"),
            std::string::npos)
      << rig.err.str();
  EXPECT_EQ(rig.err.str().find("click"), std::string::npos);
  EXPECT_NE(rig.err.str().find("Printer did not take: saved 7, reads 5"), std::string::npos);
  EXPECT_EQ(rig.Document().at("not_taken").size(), 1u);

  // A jammed loader is no empty bin: the restore stops with the loader's reason, and nobody is
  // asked to load a disc.
  CliRig jammed(k4200Model);
  jammed.loader.faults().sticky_error = true;
  EXPECT_EQ(jammed.Run({"--yes", "offsets", "restore", file.path(), "--json"}), 1);
  const std::string said = jammed.err.str() + jammed.out.str();
  EXPECT_NE(said.find("the restore stopped: the loader could not pick a disc - The picker is "
                      "jammed - service required"),
            std::string::npos)
      << said;
  EXPECT_EQ(said.find("Place a disc"), std::string::npos) << said;
}

TEST(KestovaCliTest, ALoaderFailureIsExitStatusOneWithTheWindowsText) {
  CliRig rig(k4200Model);
  rig.loader.faults().never_ready = true;
  EXPECT_EQ(rig.Run({"--yes", "calibrate-height", "--json"}), 1);

  WindowRig window(k4200Model);
  window.loader.faults().never_ready = true;
  window.Session([](FakeView& view) { view.Click(kCalibrateDiscHeight); });
  ASSERT_EQ(window.prompter.messages.size(), 2u);
  const std::string failure = ToUtf8(window.prompter.messages[1].text);
  EXPECT_NE(rig.err.str().find("kestova: " + failure + "\n"), std::string::npos) << rig.err.str();
  EXPECT_EQ(rig.Document(), FailureDocument("kestova-calibrate-height", failure, 1));
  EXPECT_EQ(Traffic(rig.loader, true), Traffic(window.loader, true));
}

// A stop that came before a command began, or while its question was answered: nothing reaches
// the loader but detection and the library's end, and the status is 130.
TEST(KestovaCliTest, AStopBeforeTheFirstStepChangesNothing) {
  IsolatedRegistry registry;
  const testing_support::TempDirectory firmware_folder;
  const std::string firmware =
      WriteFirmwareFile(firmware_folder.path(), "K42.fzp",
                        "KESTOVA-FIRMWARE-VERSION: 9.87\n" + std::string(300, 'x'))
          .string();
  TemporaryFile offsets("offsets.json");
  {
    CliRig source(k4200Model);
    Recalibrate(source.loader);
    ASSERT_EQ(source.Run({"offsets", "save", offsets.path()}), 0);
  }
  const std::vector<std::string> commands[] = {
      {"identify"},
      {"offsets", "show"},
      {"offsets", "restore", offsets.path()},
      {"offsets", "factory"},
      {"align"},
      {"clean"},
      {"calibrate-height"},
      {"firmware", firmware},
      {"drives", "assign", "E=top", "F=bottom"},
  };
  // Set from the start, or once the operator's answer has been read.
  struct StopOnceAnswered final : StopRequest {
    explicit StopOnceAnswered(std::istream& in) : in(in) {}
    bool IsRequested() const override { return in.tellg() != 0; }
    std::istream& in;
  };
  for (const auto& command : commands) {
    for (bool at_question : {false, true}) {
      SCOPED_TRACE(::testing::PrintToString(command) + (at_question ? " at the question" : ""));
      CliRig rig(k4200Model);
      StopFlag stop;
      stop.Request();
      StopOnceAnswered answered(rig.in);
      rig.stop = at_question ? static_cast<const StopRequest*>(&answered) : &stop;
      const int status = rig.Run(command, /*terminal=*/true, "y\n");
      if (at_question && rig.in.tellg() == 0) continue;  // the command asks nothing
      EXPECT_EQ(status, 130);
      EXPECT_NE(rig.err.str().find("kestova: stopped"), std::string::npos) << rig.err.str();
      EXPECT_TRUE(rig.loader.ReceivedFrames().empty());
      for (const auto& entry : rig.loader.Trace()) {
        EXPECT_EQ(entry.text.find("SystemAction"), std::string::npos) << entry.text;
        EXPECT_EQ(entry.text.find("SetRoboticDrive"), std::string::npos) << entry.text;
      }
      EXPECT_NE(rig.loader.Trace().back().text.find("RobotLib_Destroy"), std::string::npos);
    }
  }
}

// A command whose last step was already running when the stop came ends as stopped, its report
// standing.
// A command that moves nothing has nothing to leave half done: the first interrupt ends it at
// once. Every other command stops at its next safe point.
TEST(KestovaCliTest, OnlyACommandThatMovesNothingEndsAtTheFirstInterrupt) {
  const std::vector<std::pair<std::vector<std::string>, bool>> cases = {
      {{"identify"}, true},
      {{"status", "--prometheus"}, true},
      {{"offsets", "show"}, true},
      {{"--yes", "calibrate-height"}, false},
      {{"--yes", "offsets", "factory"}, false},
      {{"--yes", "align"}, false},
  };
  for (const auto& [arguments, at_first] : cases) {
    SCOPED_TRACE(::testing::PrintToString(arguments));
    CliRig rig(k4200Model);
    EXPECT_EQ(rig.Run(arguments), 0) << rig.err.str();
    EXPECT_EQ(rig.ended_at_first, at_first ? 1 : 0);
  }
}

TEST(KestovaCliTest, AStopAfterTheLastStepKeepsTheReport) {
  // Requested as soon as the command has told its result.
  struct StopOnceTold final : StopRequest {
    explicit StopOnceTold(const std::ostringstream& out) : out(out) {}
    bool IsRequested() const override { return !out.str().empty(); }
    const std::ostringstream& out;
  };
  CliRig rig(k4200Model);
  StopOnceTold stop(rig.out);
  rig.stop = &stop;
  ASSERT_EQ(rig.Run({"calibrate-height", "--yes"}), 130);
  EXPECT_EQ(rig.out.str(), "Calibrating the disc height: done\n");
  EXPECT_NE(rig.err.str().find("kestova: stopped; the command had already run to its end"),
            std::string::npos);
}

// One interrupt ends a wait for the loader within a second: a loader that never gets ready, one
// that takes a command and then works for a while, one whose reads bring nothing.
// Nothing is waited for after it but the library's end.
TEST(KestovaCliTest, AnInterruptEndsAWaitForTheLoaderWithinASecond) {
  struct StopAt final : StopRequest {
    StopAt(const Pauses& clock, Pauses::Duration at) : clock(clock), at(at) {}
    bool IsRequested() const override { return clock.Now() >= at; }
    const Pauses& clock;
    Pauses::Duration at;
  };
  struct Case {
    const char* name;
    std::function<void(sim::VirtualLoader&)> fault;
    std::vector<std::string> arguments;
    const char* told;
  };
  const std::vector<Case> cases = {
      {"never ready",
       [](sim::VirtualLoader& l) { l.faults().never_ready = true; },
       {"--yes", "offsets", "factory"},
       "kestova: stopped while waiting for the loader; a command it "
       "was given may still be running\n"},
      {"working",
       [](sim::VirtualLoader&) {},
       {"--yes", "calibrate-height"},
       "kestova: stopped while waiting for the loader; a command it was given may still be "
       "running\n"},
      {"reads bring nothing",
       [](sim::VirtualLoader& l) { l.faults().empty_reads = 1000; },
       {"status"},
       "kestova: stopped while waiting for the loader; a command it was given may "
       "still be running\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CliRig rig(k4200Model);
    c.fault(rig.loader);
    const Pauses::Duration at = rig.pauses.Now() + std::chrono::milliseconds(2500);
    StopAt stop(rig.pauses, at);
    rig.stop = &stop;

    EXPECT_EQ(rig.Run(c.arguments), 130);

    EXPECT_NE(rig.err.str().find(c.told), std::string::npos) << rig.err.str();
    EXPECT_LE(rig.pauses.Now() - at, std::chrono::milliseconds(1000));
  }
}

TEST(KestovaCliTest, FileErrorsGiveTheSystemsReason) {
  IsolatedRegistry registry;  // the virtual loader remembers nothing of another run
  CliRig rig(k4200Model);
  const std::string path = "/nonexistent/offsets.json";
  EXPECT_EQ(rig.Run({"offsets", "save", path}), 1);
  EXPECT_EQ(rig.err.str(), "kestova: cannot write '" + path + "': " + MissingFolderReason() + "\n");
#ifndef _WIN32
  // A trace that cannot be written fails a run that did everything else: here the files this
  // process writes may grow to 3000 bytes, which the settings store's file stays within and the
  // trace of a look at every offset does not.
  VirtualPauses pauses;
  std::istringstream in;
  std::ostringstream out, err;
  const testing_support::TempDirectory folder;
  const std::string trace = (folder.path() / "trace.txt").string();
  KestovaCli cli(CliConsole{in, out, err, false, false, pauses});
  rlimit before{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
  const auto old_signal = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = before;
  small.rlim_cur = 3000;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const int status =
      cli.Run({"--virtual-loader", "4200", "--trace", trace, "offsets", "show", "--json"}, "");
  ::setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, old_signal);
  EXPECT_EQ(status, 1);
  const std::string message =
      "cannot write the trace file '" + trace + "': " + std::generic_category().message(EFBIG);
  EXPECT_EQ(err.str(), "kestova: " + message + "\n");
  const Json document = Json::parse(out.str());
  EXPECT_EQ(document.at("model"), "Kestova 4200 Series");
  EXPECT_EQ(document.at("error"), message);
  EXPECT_EQ(document.at("exit"), 1);
#endif
}

// A robot-library call that hangs ends the command at its time limit where nobody can interrupt it
// (no terminal, a scheduled job) or where one is given, told with the call's name (status 1). At a
// terminal the operator hears of it after a minute and decides.
TEST(KestovaCliTest, AHungLibraryCallEndsTheCommandAtItsTimeLimitWhereNobodyCanStopIt) {
  struct Case {
    const char* name;
    bool terminal;
    std::vector<std::string> arguments;
    std::optional<int> gives_up_after_s;
  };
  const Case cases[] = {
      {"no terminal", false, {"--yes", "align"}, 45},
      {"a job at a terminal", true, {"--job", "--yes", "clean"}, 45},
      {"no terminal, drives", false, {"drives", "assign", "E=top", "F=bottom"}, 20},
      {"a limit given", true, {"--time-limit", "7", "--yes", "align"}, 7},
      {"status's own, at a terminal", true, {"status"}, 20},
      {"status's limit given after it", true, {"status", "--time-limit=3"}, 3},
      {"an operator at the terminal", true, {"--yes", "align"}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CliRig rig(k4200Model);
    rig.loader.faults().library_hang =
        c.arguments.front() == "status" ? "RobotLib_GetRobotStatus" : "RobotLib_SystemAction";
    HangClockPump pump(rig.pauses, rig.loader);
    pump.ReleaseAfter(std::chrono::seconds(90));
    rig.pump = &pump;
    std::optional<int> ended_with;
    std::string said;
    Pauses::Duration ended_at{0};
    rig.end_now = [&](int status) {
      ended_with = status;
      said = rig.err.str();
      ended_at = rig.pauses.Now();
      rig.loader.ReleaseHungCalls();
    };
    const Pauses::Duration start = rig.pauses.Now();
    rig.Run(c.arguments, c.terminal, "\n");
    const std::string call =
        c.arguments.front() == "status" ? "RobotLib_GetRobotStatus" : "RobotLib_SystemAction";
    if (!c.gives_up_after_s) {
      EXPECT_FALSE(ended_with.has_value());
      EXPECT_NE(rig.err.str().find("kestova: " + call + " has not answered for 60 s; interrupt"),
                std::string::npos)
          << rig.err.str();
      continue;
    }
    ASSERT_TRUE(ended_with.has_value());
    EXPECT_EQ(*ended_with, 1);
    const std::string seconds = std::to_string(*c.gives_up_after_s);
    EXPECT_NE(said.find("kestova: " + call + " has not answered within the time limit of " +
                        seconds + " s; the loader's state is unknown\n"),
              std::string::npos)
        << said;
    // Given up at the limit (the look of the call, a second at a time), not before.
    EXPECT_GE(ended_at - start, std::chrono::seconds(*c.gives_up_after_s));
    EXPECT_LT(ended_at - start, std::chrono::seconds(*c.gives_up_after_s + 20));
  }
}

// A loader that does not answer is not waited for in silence: after the first read it leaves
// unanswered, a line says how long it has waited and how much longer the wait may go on.
TEST(KestovaCliTest, ALoaderThatDoesNotAnswerIsToldAfterItsFirstUnansweredRead) {
  CliRig rig(k4200Model);
  rig.loader.faults().silent = true;
  EXPECT_EQ(rig.Run({"--direct-link", "--yes", "calibrate-height"}), 1);
  const std::string err = rig.err.str();
  const std::string line =
      "kestova: the loader has not answered for 10 s; waiting up to 47 s more for it\n";
  const std::size_t word = err.find(line);
  ASSERT_NE(word, std::string::npos) << err;
  // Once for the wait, before the failure it ends in.
  EXPECT_EQ(err.find("has not answered for", word + line.size()), std::string::npos) << err;
  EXPECT_NE(err.find("kestova: Failed to read USB port", word), std::string::npos) << err;
}

// A stop the system asked for (SIGTERM) ends with the status a shell expects of it.
TEST(KestovaCliTest, AStopAtTheSystemsRequestEndsWithSigtermsStatus) {
  StopFlag ending;
  ending.RequestTermination();
  CliRig rig(k4200Model);
  rig.stop = &ending;
  EXPECT_EQ(rig.Run({"--yes", "align", "--json"}), cli_exit::kTerminated);
  EXPECT_EQ(rig.Document(), FailureDocument("kestova-align", "stopped; nothing was done", 143));
  EXPECT_TRUE(rig.loader.ReceivedFrames().empty());
}

// --- The direct link: no robot library ---

// The robot library calls the virtual loader received (its library stays bound in these rigs, so
// that a call that slipped through would show here).
int LibraryCalls(const sim::VirtualLoader& loader) {
  int calls = 0;
  for (const sim::TraceEntry& entry : loader.Trace()) {
    if (entry.kind == sim::TraceEntry::Kind::kLibraryCall) ++calls;
  }
  return calls;
}
// The whole program as started from a shell: the binding loads no library, and the trace shows
// the USB side alone.
TEST(KestovaCliTest, DirectLinkIdentifiesTheModelWithoutTheRobotLibrary) {
  VirtualPauses pauses;
  std::istringstream in;
  std::ostringstream out, err;
  KestovaCli cli(CliConsole{in, out, err, false, false, pauses});
  TemporaryFile trace("trace.txt");
  ASSERT_EQ(cli.Run({"--virtual-loader", "4200", "--direct-link", "--trace", trace.path(),
                     "identify", "--json"},
                    ""),
            0)
      << err.str();
  EXPECT_EQ(Json::parse(out.str()), (Json{{"format", "kestova-identify"},
                                          {"version", 1},
                                          {"model", "Kestova 4200 Series"},
                                          {"virtual", true},
                                          {"channel", "direct-link"},
                                          {"single_bin", false},
                                          {"answers", true}}));
  const std::string traced = trace.Read();
  EXPECT_EQ(traced.find("RobotLib_"), std::string::npos) << traced;
  EXPECT_NE(traced.find("usb open"), std::string::npos) << traced;

  out.str("");
  ASSERT_EQ(cli.Run({"--virtual-loader", "se3", "--direct-link", "identify"}, ""), 0) << err.str();
  EXPECT_EQ(out.str(),
            "Model:     Kestova SE-3 (virtual loader, no hardware)\n"
            "Channel:   direct link (no robot library: no firmware version, no drives)\n"
            "Loader:    answers (state I)\n");

  // The device is there but the loader does not answer: the model alone is no identification.
  out.str("");
  err.str("");
  EXPECT_EQ(cli.Run({"--virtual-loader", "4200", "--virtual-fault", "silent", "--direct-link",
                     "identify"},
                    ""),
            1);
  EXPECT_EQ(out.str(),
            "Model:     Kestova 4200 Series (virtual loader, no hardware)\n"
            "Channel:   direct link (no robot library: no firmware version, no drives)\n");
  EXPECT_EQ(err.str().rfind("kestova: the loader does not answer on the direct link - Failed to "
                            "read USB port '",
                            0),
            0u)
      << err.str();

  // The way on is offered where the library does not load.
  err.str("");
  EXPECT_EQ(cli.Run({"--robot-library", "/nonexistent/libRobotLib.so", "identify"}, ""), 1);
  EXPECT_NE(err.str().find("add --direct-link"), std::string::npos) << err.str();
}

// Everything that travels over the USB link works as with the library, frame for frame, and the
// library is never called.
TEST(KestovaCliTest, DirectLinkRunsTheUsbCommandsAsTheLibraryBindingDoes) {
  for (const LoaderModel* model : kModels) {
    SCOPED_TRACE(NameOf(model));
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"offsets", "show"},
          std::vector<std::string>{"--yes", "calibrate-height"},
          std::vector<std::string>{"--yes", "offsets", "factory"}}) {
      CliRig library_rig(*model);
      ASSERT_EQ(library_rig.Run(command), 0) << library_rig.err.str();
      CliRig direct_rig(*model);
      std::vector<std::string> direct = command;
      direct.push_back("--direct-link");
      ASSERT_EQ(direct_rig.Run(direct), 0) << direct_rig.err.str();
      EXPECT_EQ(direct_rig.out.str(), library_rig.out.str());
      EXPECT_EQ(LibraryCalls(direct_rig.loader), 0);
      EXPECT_EQ(direct_rig.loader.ReceivedFrames(), library_rig.loader.ReceivedFrames());
    }
  }
}

// What needs the robot library is refused before the loader is touched: status 2 and why.
TEST(KestovaCliTest, DirectLinkRefusesWhatNeedsTheRobotLibrary) {
  for (const std::vector<std::string>& command :
       {std::vector<std::string>{"align"}, std::vector<std::string>{"clean"},
        std::vector<std::string>{"drives"},
        std::vector<std::string>{"drives", "assign", "E=top"}}) {
    SCOPED_TRACE(::testing::PrintToString(command));
    CliRig rig(k4200Model);
    std::vector<std::string> arguments = {"--virtual-loader", "4200", "--direct-link", "--yes"};
    arguments.insert(arguments.end(), command.begin(), command.end());
    EXPECT_EQ(rig.Run(arguments), 2);
    const std::string word = command.size() == 3 ? "drives assign" : command.front();
    EXPECT_EQ(rig.err.str(), "kestova: " + word +
                                 " needs the maker's robot library, which --direct-link does "
                                 "not load\n");
    EXPECT_TRUE(rig.loader.Trace().empty());
  }
}

// No device, two devices, and the one --port names.
TEST(KestovaCliTest, DirectLinkFindsExactlyOneLoaderDevice) {
  CliRig unplugged(k4200Model);
  unplugged.loader.faults().unplugged = true;
  EXPECT_EQ(unplugged.Run({"--direct-link", "identify"}), 3);
  EXPECT_EQ(unplugged.err.str().rfind("kestova: No loader found on the direct link: no USB device "
                                      "of vendor 0F25 with product 0033 (SE-3) or 0036 (4200 "
                                      "series) is present - ",
                                      0),
            0u)
      << unplugged.err.str();

  sim::VirtualLoaderConfig second_config;
  second_config.serial = L"KV00B7654321";
  CliRig rig(k4200Model);
  sim::VirtualLoader second(k4200Model, rig.pauses, second_config);
  TwoLoaderBus both(rig.loader.Bus(), second.Bus());
  rig.bus = &both;
  const std::wstring first_path = rig.loader.DevicePath();
  const std::wstring second_path = second.DevicePath();

  EXPECT_EQ(rig.Run({"--direct-link", "offsets", "show"}), 3);
  EXPECT_EQ(rig.err.str(),
            "kestova: Multiple loaders detected. Only one at a time is allowed - "
            "the loader devices present are: " +
                ToUtf8(first_path) + "; " + ToUtf8(second_path) +
                ". Choose one with --port PATH\n");
  EXPECT_TRUE(rig.out.str().empty());

  // By its path (in any letter case) or by its device node: the second one, and only it, answers.
  for (const std::string& port : {ToUtf8(second_path), std::string("/dev/usb/lp1")}) {
    SCOPED_TRACE(port);
    std::string upper = port;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    rig.loader.ClearTrace();
    second.ClearTrace();
    ASSERT_EQ(rig.Run({"--direct-link", "--port", port == "/dev/usb/lp1" ? port : upper, "offsets",
                       "show"}),
              0)
        << rig.err.str();
    EXPECT_NE(rig.out.str().find("Right Bin:  3\n"), std::string::npos) << rig.out.str();
    EXPECT_TRUE(rig.loader.Trace().empty());
    EXPECT_FALSE(second.Trace().empty());
  }

  EXPECT_EQ(rig.Run({"--direct-link", "--port", "/dev/usb/lp7", "identify"}), 3);
  EXPECT_EQ(rig.err.str(),
            "kestova: No loader found on the direct link at '/dev/usb/lp7'; the "
            "loader devices present are: " +
                ToUtf8(first_path) + "; " + ToUtf8(second_path) + "\n");
}

// After the firmware the version cannot be read: the loader answering again is the confirmation.
TEST(KestovaCliTest, DirectLinkFirmwareIsConfirmedByTheLoaderAnsweringAgain) {
  const testing_support::TempDirectory folder;
  const std::string firmware =
      WriteFirmwareFile(folder.path(), "K42.fzp", "KESTOVA-FIRMWARE-VERSION: 9.87\n").string();
  CliRig rig(k4200Model);
  const auto before = rig.pauses.Now();
  ASSERT_EQ(rig.Run({"--direct-link", "--yes", "firmware", firmware}), 0) << rig.err.str();
  EXPECT_EQ(rig.out.str(), "Firmware sent; the loader answers again\n");
  EXPECT_GE(rig.pauses.Now() - before, std::chrono::milliseconds(30000));
  EXPECT_EQ(rig.loader.state().firmware_version, L"9.87");
  EXPECT_EQ(LibraryCalls(rig.loader), 0);
  ASSERT_EQ(rig.Run({"--direct-link", "--yes", "--json", "firmware", firmware}), 0);
  EXPECT_EQ(rig.Document(), (Json{{"format", "kestova-firmware"},
                                  {"version", 1},
                                  {"model", "Kestova 4200 Series"},
                                  {"channel", "direct-link"},
                                  {"sent", true}}));

  // A loader that takes the file and then says nothing more.
  CliRig silent(k4200Model);
  silent.loader.faults().silent = true;
  EXPECT_EQ(silent.Run({"--direct-link", "--yes", "firmware", firmware}), 1);
  EXPECT_NE(silent.err.str().find("\nkestova: Firmware sent, but the loader does not answer after "
                                  "the update - Failed to read USB port 'virtual USB port 1' - "),
            std::string::npos)
      << silent.err.str();
}

// The loader's error codes get texts of our own where no library can give them.
TEST(KestovaCliTest, DirectLinkNamesLoaderErrorsFromItsOwnTable) {
  EXPECT_EQ(DirectLinkErrorText(527), L"No valid status packet from the loader");
  EXPECT_EQ(DirectLinkErrorText(0), L"The loader did not finish the command and reports no error");
  EXPECT_EQ(DirectLinkErrorText(37), L"Loader error 37");

  // A disc-height calibration with both input bins empty: the loader's code reaches the operator.
  sim::VirtualLoaderConfig config;
  config.right_bin_discs = 0;
  config.left_bin_discs = 0;
  CliRig rig(k4200Model, config);
  EXPECT_EQ(rig.Run({"--direct-link", "--yes", "calibrate-height"}), 1);
  EXPECT_TRUE(rig.err.str().ends_with("\nkestova: Loader error 20\n")) << rig.err.str();
  EXPECT_EQ(LibraryCalls(rig.loader), 0);
}

}  // namespace
}  // namespace kestova::testing
