// The console program: the command line, the terminal, real time and the console's interrupts.
#include <exception>
#include <iostream>
#include <string>

#include "cli/CliTexts.h"
#include "cli/KestovaCli.h"
#include "platform/Console.h"
#include "platform/ConsoleInterrupts.h"
#include "platform/Pauses.h"
#include "platform/ShownText.h"

namespace {

int RunProgram(int argc, char** argv) {
  kestova::PrepareConsole();
  kestova::SystemPauses pauses;
  // A first interrupt stops the command at its next safe point; a second one ends the program at
  // once, also inside a call that hangs.
  const bool error_is_terminal = kestova::IsTerminal(kestova::ConsoleStream::kError);
  kestova::ConsoleInterrupts interrupts(
      kestova::cli_text::InterruptNotice(kestova::cli_text::kStopping, error_is_terminal),
      kestova::cli_text::InterruptNotice(kestova::cli_text::kEndedAtOnce, error_is_terminal),
      kestova::cli_exit::kInterrupted);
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
  kestova::KestovaCli cli(console);
  return cli.Run(kestova::CommandLineArguments(argc, argv), argc > 0 ? argv[0] : "");
}

}  // namespace

// Whatever escapes the program's own handling ends it with what failed on standard error, never
// with an abort.
int main(int argc, char** argv) {
  try {
    return RunProgram(argc, argv);
  } catch (const std::exception& failure) {
    std::cerr << kestova::cli_text::kProgram << ": " << kestova::cli_text::kEndedByFailure
              << kestova::ShownUtf8(failure.what()) << std::endl;
  } catch (...) {
    std::cerr << kestova::cli_text::kProgram << ": " << kestova::cli_text::kEndedByFailure
              << kestova::cli_text::kUnknownFailure << std::endl;
  }
  return kestova::cli_exit::kFailure;
}
