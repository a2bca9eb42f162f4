// The console program: the command line, the terminal, real time and the console's interrupts.
#include <exception>
#include <iostream>
#include <list>
#include <optional>
#include <string>

#include "cli/CliTexts.h"
#include "cli/KestovaCli.h"
#include "platform/Console.h"
#include "platform/ConsoleInterrupts.h"
#include "platform/JournalLines.h"
#include "platform/Pauses.h"
#include "platform/ShownText.h"

namespace {

// Standard error, where it is the journal's stream, with each line's priority in front of it; the
// notices of an interrupt, written past the stream, carry theirs in their text.
struct ErrorStream {
  ErrorStream() {
    if (!journal) return;
    lines.emplace(*std::cerr.rdbuf());
    std::cerr.rdbuf(&*lines);
  }
  ~ErrorStream() {
    if (lines) std::cerr.rdbuf(&lines->Target());
  }
  ErrorStream(const ErrorStream&) = delete;
  ErrorStream& operator=(const ErrorStream&) = delete;

  // An interrupt's notice as it is written to standard error.
  const char* Notice(const char* notice, bool error_is_terminal) {
    const char* line = kestova::cli_text::InterruptNotice(notice, error_is_terminal);
    if (!journal) return line;
    return notices.emplace_back(std::string("<4>") + line).c_str();
  }

  const bool journal = kestova::ErrorGoesToJournal();
  std::optional<kestova::JournalLines> lines;
  std::list<std::string> notices;  // they stay where they are while the handlers may write them
};

int RunProgram(int argc, char** argv) {
  kestova::PrepareConsole();
  ErrorStream error_stream;
  kestova::SystemPauses pauses;
  // A first interrupt stops the command at its next safe point; a second one ends the program at
  // once, also inside a call that hangs.
  const bool error_is_terminal = kestova::IsTerminal(kestova::ConsoleStream::kError);
  kestova::ConsoleInterrupts interrupts(
      error_stream.Notice(kestova::cli_text::kStopping, error_is_terminal),
      error_stream.Notice(kestova::cli_text::kEndedAtOnce, error_is_terminal),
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
  const char* ended_moving_nothing =
      error_stream.Notice(kestova::cli_text::kEndedMovingNothing, error_is_terminal);
  console.end_at_first_interrupt = [&interrupts, ended_moving_nothing] {
    interrupts.EndAtFirst(ended_moving_nothing);
  };
  console.end_notice = [&interrupts](const char* notice) { interrupts.SetEndNotice(notice); };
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
