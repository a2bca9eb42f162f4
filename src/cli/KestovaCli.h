#pragma once

#include <chrono>
#include <cstdlib>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "loader/KestovaLoader.h"
#include "platform/ConsoleInterrupts.h"
#include "platform/Pauses.h"

namespace kestova {

class EventPump;
struct CliOptions;
struct LoaderHolder;

// Exit statuses of the console program.
namespace cli_exit {
inline constexpr int kDone = 0;
// The loader or the robot library reported a failure (or a file could not be written); its text
// went to standard error.
inline constexpr int kFailure = 1;
// The command line, an input file or an unanswered question stopped the command before it changed
// anything it had not been asked to.
inline constexpr int kUsage = 2;
inline constexpr int kNoLoader = 3;
// A stop was requested (Ctrl+C, SIGTERM, SIGHUP, the console closing): the command ended at a safe
// point and said what it had done.
inline constexpr int kInterrupted = 130;
// The system asked the program to end (SIGTERM): it stopped at a safe point, or ended at once
// where none came in time.
inline constexpr int kTerminated = 143;
}  // namespace cli_exit

// What the console program runs in: its streams, whether an operator sits at them, and its time.
struct CliConsole {
  std::istream& in;
  std::ostream& out;
  std::ostream& err;
  bool input_is_terminal = false;
  bool error_is_terminal = false;
  Pauses& pauses;
  std::function<std::chrono::system_clock::time_point()> clock = [] {
    return std::chrono::system_clock::now();
  };
  // Looked at between the steps of a command; none: nothing stops a command.
  const StopRequest* stop = nullptr;
  // Called before a command that moves nothing runs: from then on an interrupt may end the
  // process at once (none: interrupts stop such a command at its next safe point too).
  std::function<void()> end_at_first_interrupt = nullptr;
  // Ends the process with a status at once, without waiting for a call that does not return.
  std::function<void(int)> end_now = [](int status) { std::_Exit(status); };
  // Where the program's robot-library calls wait when they run on a worker thread of their own,
  // watched for an answer that does not come (Run always makes one; RunOn only with this).
  EventPump* pump = nullptr;
  // Takes the line the process writes should it end at once under the system's request to end
  // (SIGTERM) before the command stops: what it was waiting for. The text stays valid until
  // the next call.
  std::function<void(const char*)> end_notice = nullptr;
};

// The console program `kestova`: the windowed tool's options, and a subcommand for each of its
// service commands, run on the same loader object and the windows' own step sequences.
class KestovaCli {
 public:
  explicit KestovaCli(CliConsole console) : console_(std::move(console)) {}

  // The whole program: `arguments` follow the program's name (UTF-8); `executable` is its path,
  // whose folder is searched for the robot library first. Returns the exit status.
  int Run(const std::vector<std::string>& arguments, const std::string& executable);

  // The same on loader seams the caller binds and keeps (the binding options are read but not
  // used, except --direct-link and --port, which choose how the seams reach the loader): tests run
  // several commands on one virtual loader this way.
  int RunOn(const std::vector<std::string>& arguments, const LoaderSeams& seams);

  // The usage text of --help.
  static std::string HelpText();

 private:
  // Another program holds the loader: whether the operator at the terminal asks to try again, and
  // the end of a run that does not.
  bool RetryWhenHeld(const CliOptions& options, const std::string& error) const;
  int FinishHeld(const CliOptions& options, const std::string& error,
                 const LoaderHolder& holder) const;
  // The loader's lock cannot be made safely: whether the run goes on without it, else the status
  // it ended with.
  bool GoOnUnheld(const CliOptions& options, const std::string& error, int* status) const;

  CliConsole console_;
};

}  // namespace kestova
