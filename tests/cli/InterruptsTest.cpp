#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "cli/CliTexts.h"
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

}  // namespace
}  // namespace kestova::testing
