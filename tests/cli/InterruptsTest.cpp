#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <sstream>
#include <string>
#include <thread>

#include "binding/EventPump.h"
#include "binding/LoaderWorker.h"
#include "binding/WorkerRobotLibrary.h"
#include "cli/CliTexts.h"
#include "cli/ConsoleCallWatch.h"
#include "fixtures/LatchedLibrary.h"
#include "fixtures/VirtualPauses.h"
#include "platform/ConsoleInterrupts.h"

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

// A robot-library call that does not answer: after a minute standard error says which and how
// to stop, once for that call however long it goes on; a later call that hangs is told again.
TEST(ConsoleCallWatchTest, AnUnansweredCallIsToldOnceAfterAMinute) {
  // The program's thread waiting while a virtual second passes at each look.
  class ClockPump final : public EventPump {
   public:
    ClockPump(VirtualPauses& clock, LatchedLibrary& library) : clock_(clock), library_(library) {}
    void WaitUntil(const std::function<bool()>& done) override {
      while (!done()) {
        clock_.Elapse(std::chrono::seconds(1));
        if (clock_.Now() - started_ >= std::chrono::seconds(130)) library_.Release();
        std::this_thread::yield();
      }
    }
    void Wake() override {}
    void Start() { started_ = clock_.Now(); }

   private:
    VirtualPauses& clock_;
    LatchedLibrary& library_;
    Pauses::Duration started_{0};
  };
  VirtualPauses clock;
  LatchedLibrary hanging;
  ClockPump pump(clock, hanging);
  std::ostringstream err;
  ConsoleCallWatch watch(err);
  LoaderWorker worker(pump, &clock, &watch);
  WorkerRobotLibrary library(hanging, worker);
  const std::string told =
      "kestova: RobotLib_SystemAction has not answered for 60 s; interrupt to stop at the next "
      "safe point, twice to end at once\n";

  pump.Start();
  EXPECT_EQ(library.SystemAction(0x1001, kActionAlignPrinthead), 0u);
  EXPECT_EQ(err.str(), told);
  EXPECT_FALSE(watch.EndRequested());

  // A call that answers at once is not told.
  EXPECT_EQ(library.SystemAction(0x1001, kActionAlignPrinthead), 0u);
  EXPECT_EQ(err.str(), told);
}

}  // namespace
}  // namespace kestova::testing
