// The console program: the command line, the terminal, real time and the console's interrupts.
#include <iostream>
#include <string>

#include "cli/CliTexts.h"
#include "cli/KestovaCli.h"
#include "platform/Console.h"
#include "platform/ConsoleInterrupts.h"
#include "platform/Pauses.h"

int main(int argc, char** argv) {
  kestova::PrepareConsole();
  kestova::SystemPauses pauses;
  // A first interrupt stops the command at its next safe point; a second one ends the program at
  // once, also inside a call that hangs.
  const bool error_is_terminal = kestova::IsTerminal(kestova::ConsoleStream::kError);
  kestova::ConsoleInterrupts interrupts(
      kestova::cli_text::InterruptNotice(kestova::cli_text::kStopping, error_is_terminal),
      kestova::cli_text::InterruptNotice(kestova::cli_text::kEndedAtOnce, error_is_terminal),
      kestova::cli_exit::kInterrupted);
  // The system's request to end (a supervisor's stop, `timeout`, `kill`) is not repeated: the
  // command stops at its next safe point, or the process ends within the grace, naming the
  // robot-library call it leaves.
  interrupts.EndAtTermination(
      kestova::cli_text::InterruptNotice(kestova::cli_text::kTerminating, error_is_terminal),
      kestova::cli_text::InterruptNotice(kestova::cli_text::kEndedOnTermination, error_is_terminal),
      kestova::cli_exit::kTerminated, kestova::cli_text::kTerminationGraceSeconds);
  kestova::CliConsole console{std::cin,
                              std::cout,
                              std::cerr,
                              kestova::IsTerminal(kestova::ConsoleStream::kInput),
                              error_is_terminal,
                              pauses,
                              [] { return std::chrono::system_clock::now(); },
                              &interrupts};
  // A command that moves nothing has nothing to leave half done: the first interrupt ends it.
  console.end_at_first_interrupt = [&interrupts, error_is_terminal] {
    interrupts.EndAtFirst(kestova::cli_text::InterruptNotice(kestova::cli_text::kEndedMovingNothing,
                                                             error_is_terminal));
  };
  console.end_notice = [&interrupts](const char* notice) { interrupts.SetEndNotice(notice); };
  kestova::KestovaCli cli(console);
  return cli.Run(kestova::CommandLineArguments(argc, argv), argc > 0 ? argv[0] : "");
}
