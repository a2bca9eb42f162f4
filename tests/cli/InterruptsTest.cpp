#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "binding/EventPump.h"
#include "binding/LoaderWorker.h"
#include "binding/WorkerRobotLibrary.h"
#include "cli/CliTexts.h"
#include "cli/ConsoleCallWatch.h"
#include "fixtures/LatchedLibrary.h"
#include "fixtures/VirtualPauses.h"
#include "platform/ConsoleInterrupts.h"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace kestova::testing {
namespace {

constexpr char kFirst[] = "first notice\n";
constexpr char kFinal[] = "ended at once\n";
constexpr int kStatus = 130;

#ifndef _WIN32
// The installed handler against real signals raised in this process: the first one only asks to
// stop, the second one ends the process at once with its status and its line.
TEST(ConsoleInterruptsTest, TheFirstSignalAsksTheSecondEnds) {
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal_number);
    {
      ConsoleInterrupts interrupts(kFirst, kFinal, kStatus);
      EXPECT_FALSE(interrupts.IsRequested());
      std::raise(signal_number);
      EXPECT_TRUE(interrupts.IsRequested());
    }
    // A new object starts unasked.
    ConsoleInterrupts again(kFirst, kFinal, kStatus);
    EXPECT_FALSE(again.IsRequested());
    EXPECT_EXIT(
        {
          std::raise(signal_number);
          std::raise(signal_number);
        },
        ::testing::ExitedWithCode(kStatus), "first notice\nended at once\n");
  }
}
#endif

#ifndef _WIN32
// For a command that moves nothing, the first interrupt already ends the process, with its own
// notice and the status.
TEST(ConsoleInterruptsTest, AfterEndAtFirstTheFirstSignalEnds) {
  ConsoleInterrupts interrupts(kFirst, kFinal, kStatus);
  interrupts.EndAtFirst("moved nothing\n");
  EXPECT_EXIT(std::raise(SIGTERM), ::testing::ExitedWithCode(kStatus), "^moved nothing\n$");
  // A new object stops at safe points again.
  ConsoleInterrupts again(kFirst, kFinal, kStatus);
  std::raise(SIGINT);
  EXPECT_TRUE(again.IsRequested());
}
#endif

#ifndef _WIN32
// The system's request to end (SIGTERM) is not sent twice: the first one asks to stop and sets the
// grace's end; when the grace is over (SIGALRM), or at a second one, the process ends with its
// status and the notice the program last set, the one that names the call it leaves.
TEST(ConsoleInterruptsTest, ATerminationAsksToStopAndEndsWhenItsGraceIsOver) {
  constexpr int kTerminated = 143;
  {
    ConsoleInterrupts interrupts(kFirst, kFinal, kStatus);
    interrupts.EndAtTermination("terminating\n", "ended at termination\n", kTerminated, 4);
    std::raise(SIGINT);
    EXPECT_TRUE(interrupts.IsRequested());
    EXPECT_FALSE(interrupts.IsTermination());
  }
  {
    ConsoleInterrupts interrupts(kFirst, kFinal, kStatus);
    interrupts.EndAtTermination("terminating\n", "ended at termination\n", kTerminated, 4);
    std::raise(SIGTERM);
    EXPECT_TRUE(interrupts.IsRequested());
    EXPECT_TRUE(interrupts.IsTermination());
    // The grace runs (taking it back here keeps it from ending the test).
    EXPECT_EQ(alarm(0), 4u);
  }
  ConsoleInterrupts interrupts(kFirst, kFinal, kStatus);
  interrupts.EndAtTermination("terminating\n", "ended at termination\n", kTerminated, 4);
  EXPECT_EXIT(
      {
        std::raise(SIGTERM);
        std::raise(SIGALRM);
      },
      ::testing::ExitedWithCode(kTerminated), "^terminating\nended at termination\n$");
  interrupts.SetEndNotice("left RobotLib_SystemAction\n");
  EXPECT_EXIT(
      {
        std::raise(SIGTERM);
        std::raise(SIGTERM);
      },
      ::testing::ExitedWithCode(kTerminated), "^terminating\nleft RobotLib_SystemAction\n$");
  interrupts.SetEndNotice(nullptr);
  interrupts.EndAtFirst("moved nothing\n");
  EXPECT_EXIT(std::raise(SIGTERM), ::testing::ExitedWithCode(kTerminated), "^moved nothing\n$");
}
#endif

// The console program's notices end the line an interrupt left on a terminal; in a log they stand
// on their own, with no blank line before them.
TEST(ConsoleInterruptsTest, NoticesStartANewLineOnlyOnATerminal) {
  for (const char* notice : {cli_text::kStopping, cli_text::kEndedAtOnce}) {
    SCOPED_TRACE(notice);
    EXPECT_EQ(std::string(cli_text::InterruptNotice(notice, true)), notice);
    const std::string logged = cli_text::InterruptNotice(notice, false);
    EXPECT_EQ(logged.rfind("kestova: ", 0), 0u);
    EXPECT_EQ(logged, std::string(notice).substr(1));
  }
}

TEST(ConsoleInterruptsTest, AStopFlagIsSetByItsCall) {
  StopFlag flag;
  EXPECT_FALSE(flag.IsRequested());
  flag.Request();
  EXPECT_TRUE(flag.IsRequested());
}

// The program's thread waiting while a virtual second passes at each look, until the hung call is
// let go once `release_after` has passed; from then on no time passes, however long a call that
// answers at once takes to come back on a busy machine.
class ClockPump final : public EventPump {
 public:
  ClockPump(VirtualPauses& clock, LatchedLibrary& library, Pauses::Duration release_after)
      : clock_(clock), library_(library), release_at_(clock.Now() + release_after) {}
  void WaitUntil(const std::function<bool()>& done) override {
    while (!done()) {
      if (clock_.Now() < release_at_) {
        clock_.Elapse(std::chrono::seconds(1));
        if (clock_.Now() >= release_at_) library_.Release();
      }
      std::this_thread::yield();
    }
  }
  void Wake() override {}

 private:
  VirtualPauses& clock_;
  LatchedLibrary& library_;
  Pauses::Duration release_at_;
};

struct WatchRig {
  explicit WatchRig(Pauses::Duration release_after)
      : pump(clock, hanging, release_after),
        worker(pump, &clock, &watch),
        library(hanging, worker) {}

  VirtualPauses clock;
  LatchedLibrary hanging;
  ClockPump pump;
  std::ostringstream err;
  ConsoleCallWatch watch{err};
  LoaderWorker worker;
  WorkerRobotLibrary library;
};

// A robot-library call that does not answer: after a minute standard error says which and how
// to stop, once for that call however long it goes on.
TEST(ConsoleCallWatchTest, AnUnansweredCallIsToldOnceAfterAMinute) {
  WatchRig rig(std::chrono::seconds(130));

  EXPECT_EQ(rig.library.SystemAction(0x1001, kActionAlignPrinthead), 0u);
  EXPECT_EQ(rig.err.str(),
            "kestova: RobotLib_SystemAction has not answered for 60 s; interrupt to stop at the "
            "next safe point, twice to end at once\n");
  EXPECT_FALSE(rig.watch.EndRequested());

  // A call that answers at once is not told.
  EXPECT_EQ(rig.library.SystemAction(0x1001, kActionAlignPrinthead), 0u);
  EXPECT_EQ(rig.err.str().find("\n"), rig.err.str().size() - 1);
}

// Once the system asks the program to end, a call that has not answered is named at once as what
// the process would leave, and the name goes when the call answers.
TEST(ConsoleCallWatchTest, AtTheSystemsRequestToEndTheCallLeftIsNamedAtOnce) {
  WatchRig rig(std::chrono::seconds(3));
  StopFlag ending;
  ending.RequestTermination();
  std::vector<std::string> notices;
  rig.watch.WatchTermination(
      &ending, [&notices](const char* notice) { notices.emplace_back(notice ? notice : "(none)"); },
      /*new_line_first=*/false);

  EXPECT_EQ(rig.library.SystemAction(0x1001, kActionAlignPrinthead), 0u);

  ASSERT_EQ(notices.size(), 2u);
  EXPECT_EQ(notices[0],
            "kestova: ended at SIGTERM while RobotLib_SystemAction had not answered; the loader "
            "may still be carrying out what it was asked: look at it with 'kestova status' before "
            "the next command\n");
  EXPECT_EQ(notices[1], "(none)");
  // No minute's line: the program ends long before.
  EXPECT_EQ(rig.err.str(), "");
}

// A command with a limit of its own (the monitoring look) gives up on a call at the limit, once,
// before the minute's line would come.
TEST(ConsoleCallWatchTest, ACommandWithALimitGivesUpOnACallAtItsLimit) {
  WatchRig rig(std::chrono::seconds(90));
  std::vector<std::pair<std::wstring, Pauses::Duration>> given_up;
  rig.watch.SetLimit(std::chrono::seconds(20),
                     [&given_up](const std::wstring& call, Pauses::Duration waited) {
                       given_up.emplace_back(call, waited);
                     });

  EXPECT_EQ(rig.library.SystemAction(0x1001, kActionAlignPrinthead), 0u);

  ASSERT_EQ(given_up.size(), 1u);
  EXPECT_EQ(given_up[0].first, L"RobotLib_SystemAction");
  EXPECT_GE(given_up[0].second, std::chrono::seconds(20));
  EXPECT_LT(given_up[0].second, std::chrono::seconds(21));
  // Here the call answered after all (a real give-up ends the process); its minute is told.
  EXPECT_NE(rig.err.str().find("has not answered for 60 s"), std::string::npos);
}

}  // namespace
}  // namespace kestova::testing
