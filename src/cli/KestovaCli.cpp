#include "cli/KestovaCli.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <ostream>
#include <system_error>

#include "binding/BindingTexts.h"
#include "binding/EventPump.h"
#include "binding/LoaderBinding.h"
#include "binding/LoaderWorker.h"
#include "binding/TraceLog.h"
#include "binding/WorkerRobotLibrary.h"
#include "cli/CliParser.h"
#include "cli/CliTexts.h"
#include "cli/Command.h"
#include "cli/CommandRun.h"
#include "cli/ConsoleCallWatch.h"
#include "cli/DocumentFormats.h"
#include "cli/StatusCommand.h"
#include "cli/StoppingPauses.h"
#include "cli/TerminalPrompter.h"
#include "platform/HostPath.h"
#include "platform/ShownText.h"
#include "platform/WideText.h"
#include "steps/LoaderDetection.h"
#include "steps/StepTexts.h"
#include "usb/LoaderPort.h"

namespace kestova {
namespace {

// Ends the program before any loader is touched, or gives the options.
std::optional<CliOptions> ParseOrReport(const std::vector<std::string>& arguments,
                                        const CliConsole& console, int* status) {
  ParseOutcome parsed = Parse(arguments);
  if (parsed.options) return parsed.options;
  *status = parsed.exit_status;
  console.out << parsed.output;
  console.out.flush();
  if (!parsed.error.empty()) {
    const std::string error = ShownUtf8(parsed.error);
    WriteFailureLine(console.err, error + '\n' + cli_text::UsageHint(parsed.command_typed));
    // The document a script asked for, though the rest of the line could not be read.
    if (std::find(arguments.begin(), arguments.end(), "--json") != arguments.end()) {
      const Json failure{{"error", error}, {"exit", parsed.exit_status}};
      console.out << JsonText(Stamped(failure, DocumentFormatOf(parsed.command_reached))) << '\n';
      console.out.flush();
    }
  }
  return std::nullopt;
}

// A program started from a terminal waits this long for another program to let go of the loader
// before it says who holds it; a scheduled job (--job) does not wait.
constexpr Pauses::Duration kInteractiveHoldWait{3000};

// The time limit of this run's robot-library calls, in seconds: the one given; status's own
// default; every command's default where nobody can interrupt a call that hangs (a scheduled job,
// or no terminal to type at); none where an operator at the terminal can.
std::optional<int> CallTimeLimit(const CliOptions& options, const CliConsole& console) {
  if (options.time_limit_s) return options.time_limit_s;
  if (options.command == Subcommand::kStatus || options.job || !console.input_is_terminal) {
    return DefaultCallTimeLimitSeconds(options.command);
  }
  return std::nullopt;
}

// A call that has not answered within the run's limit ends the run: status 1 with the call's
// name, the metrics of a monitoring run saying that the loader is down, and the process ends under
// the call that does not return.
void LimitCalls(ConsoleCallWatch& watch, const CliOptions& options, const CliConsole& console) {
  watch.WatchTermination(console.stop, console.end_notice, console.error_is_terminal);
  const std::optional<int> limit = CallTimeLimit(options, console);
  if (!limit) return;
  watch.SetLimit(std::chrono::seconds(*limit), [&options, &console, seconds = *limit](
                                                   const std::wstring& call, Pauses::Duration) {
    const std::string text = ToUtf8(call) + cli_text::kNotAnsweredWithin + std::to_string(seconds) +
                             cli_text::kStateUnknown;
    TellDown(options, console);
    const int status = Finish(console, options, FailedWith(cli_exit::kFailure, text));
    console.end_now(status);
  });
}

}  // namespace

bool KestovaCli::RetryWhenHeld(const CliOptions& options, const std::string& error) const {
  // A look and a job never ask; a question only an operator at a terminal can answer.
  if (options.job || options.command == Subcommand::kStatus) return false;
  if (!console_.input_is_terminal || options.yes) return false;
  TerminalPrompter prompter(console_.in, console_.err, /*can_ask=*/true, /*assume_yes=*/false);
  return prompter.ShowMessage(step_text::kAppName, FromUtf8(error), Prompter::Buttons::kRetryCancel,
                              Prompter::Icon::kWarning) == Prompter::Answer::kRetry;
}

// Another program holds the loader: a look reports it in service and a job skips its run, both
// with status 0 (nothing is wrong); any other command fails with the holder's name.
int KestovaCli::FinishHeld(const CliOptions& options, const std::string& error,
                           const LoaderHolder& holder) const {
  Outcome outcome;
  const std::string shown = ShownUtf8(error);
  Json held{{"in_service", true}, {"held_by", shown}, {"user", ToUtf8(holder.user)}};
  if (holder.held_for) held["held_seconds"] = holder.held_for->count();
  held["overdue"] = holder.overdue;
  if (options.command == Subcommand::kStatus) {
    if (options.prometheus) {
      console_.out << InServiceMetrics(holder);
    } else if (options.json) {
      outcome.document = held;
    } else {
      console_.out << cli_text::kInService << shown << '\n';
    }
    console_.out.flush();
    return Finish(console_, options, outcome);
  }
  if (options.job) {
    console_.err << cli_text::kProgram << ": " << shown << cli_text::kRunSkipped
                 << options.command_name << cli_text::kRunSkippedEnd << '\n';
    console_.err.flush();
    held.erase("in_service");
    outcome.document = Json{{"skipped", true}};
    outcome.document->update(held);
    return Finish(console_, options, outcome);
  }
  return Finish(console_, options,
                FailedWith(cli_exit::kFailure, error + cli_text::kTryAgainWhenDone));
}

// The loader's lock cannot be made safely: a job does not run (status 1, and a look's metrics say
// why); an operator is asked whether to go on without it. True when the run goes on unheld.
bool KestovaCli::GoOnUnheld(const CliOptions& options, const std::string& error,
                            int* status) const {
  if (options.job) {
    if (options.prometheus) {
      console_.out << LockSkippedMetrics();
      console_.out.flush();
    }
    Outcome outcome =
        FailedWith(cli_exit::kFailure, error + '.' + cli_text::kRunSkipped + options.command_name +
                                           cli_text::kRunSkippedEnd);
    outcome.document = Json{{"skipped", true}, {"reason", "lock"}};
    *status = Finish(console_, options, outcome);
    return false;
  }
  TerminalPrompter prompter(console_.in, console_.err, console_.input_is_terminal, options.yes);
  try {
    prompter.Confirm(std::string(cli_text::kProgram) + ": " + ShownUtf8(error) + ". " +
                     ToUtf8(binding_text::kGoOnUnheld));
    return true;
  } catch (const PromptDeclined& declined) {
    *status =
        Finish(console_, options, FailedWith(cli_exit::kUsage, error + "; " + declined.what()));
    return false;
  }
}

int KestovaCli::Run(const std::vector<std::string>& arguments, const std::string& executable) {
  int status = cli_exit::kDone;
  const std::optional<CliOptions> options = ParseOrReport(arguments, console_, &status);
  if (!options) return status;
  std::string error;
  // Before the binding, which ends the worker: the robot-library calls run on a worker thread,
  // so that one that does not answer is told while the program waits for it.
  BlockingEventPump pump;
  ConsoleCallWatch watch(console_.err);
  StoppingPauses stopping(console_.pauses, console_.stop);
  BindFailure bind_failure = BindFailure::kNone;
  // The loader is held for the whole run, against every other program that reaches it.
  LoaderHold hold{FromUtf8(std::string(cli_text::kProgram) + ' ' + options->command_name),
                  options->job ? Pauses::Duration{0} : kInteractiveHoldWait};
  std::unique_ptr<LoaderBinding> binding;
  CommandLineOptions binding_options = options->binding;
  std::string library_failure;
  for (;;) {
    LoaderHolder holder;
    binding =
        BindLoader(binding_options, executable, stopping, &error, &bind_failure, &hold, &holder);
    // The report is what a service desk asks for when the tool cannot reach the loader: without
    // the robot library it looks on the direct link, and says why.
    if (binding == nullptr && bind_failure == BindFailure::kRobotLibrary &&
        !binding_options.direct_link && options->command == Subcommand::kReport) {
      library_failure = error;
      binding_options.direct_link = true;
      continue;
    }
    if (binding != nullptr) break;
    if (bind_failure == BindFailure::kLoaderHeld) {
      if (!RetryWhenHeld(*options, error)) return FinishHeld(*options, error, holder);
    } else if (bind_failure == BindFailure::kLockUnsafe) {
      int unheld_status = cli_exit::kFailure;
      if (!GoOnUnheld(*options, error, &unheld_status)) return unheld_status;
      hold.go_on_unheld = true;
    } else {
      break;
    }
  }
  if (binding == nullptr) {
    TellDown(*options, console_);
    const int status =
        bind_failure == BindFailure::kRefused ? cli_exit::kUsage : cli_exit::kFailure;
    return Finish(console_, *options, FailedWith(status, WithTerminalWayOn(error, bind_failure)));
  }
  binding->RunLoaderCallsOn(console_.pump != nullptr ? *console_.pump : pump, &watch);
  LimitCalls(watch, *options, console_);
  // The run's own list of loader devices; it goes before the bus its ports were opened on.
  LoaderPortList ports;
  LoaderSeams seams = binding->Seams();
  seams.ports = &ports;
  const TraceLog* trace = binding->trace.get();
  LoaderBinding* bound = binding.get();
  const bool moves_nothing = MakeCommand(*options)->MovesNothing();
  return ExecuteCommand(
      *options, console_, seams, stopping,
      [trace, bound, moves_nothing, &options]() -> std::optional<std::string> {
        // What a virtual loader was told is kept for the next run: a command whose change is not
        // kept has not done its work. A look changed nothing to keep.
        if (!moves_nothing) {
          if (std::optional<std::string> not_kept = bound->KeepVirtualLoader()) return not_kept;
        }
        if (trace == nullptr || !trace->HasFailed()) return std::nullopt;
        return TraceFailureText(PathFromHost(options->binding.trace_file), trace->FailureReason());
      },
      library_failure);
}

int KestovaCli::RunOn(const std::vector<std::string>& arguments, const LoaderSeams& seams) {
  int status = cli_exit::kDone;
  const std::optional<CliOptions> options = ParseOrReport(arguments, console_, &status);
  if (!options) return status;
  // The direct link is a way of reaching the loader, not a binding: it holds on the caller's seams.
  LoaderSeams chosen = seams;
  if (options->binding.direct_link) {
    chosen.direct_link = true;
    chosen.chosen_port = FromUtf8(options->binding.port);
  }
  StoppingPauses stopping(*seams.pauses, console_.stop);
  chosen.pauses = &stopping;
  if (console_.pump == nullptr) return ExecuteCommand(*options, console_, chosen, stopping);
  // The library's calls on a worker, watched by the console as the program's own run watches them.
  ConsoleCallWatch watch(console_.err);
  LimitCalls(watch, *options, console_);
  LoaderWorker worker(*console_.pump, seams.pauses, &watch);
  WorkerRobotLibrary library(*seams.library, worker);
  chosen.library = &library;
  return ExecuteCommand(*options, console_, chosen, stopping);
}

std::string KestovaCli::HelpText() { return Parse({"--help"}).output; }

}  // namespace kestova
