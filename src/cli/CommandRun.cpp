/*
 * Takes one command from its making to the exit status. ExecuteCommand prepares it, ties the
 * pauses and the prompter to the console, starts the robot library unless the direct link is used,
 * and hands over to FindAndRun, which turns either the command's result or the failure to find a
 * loader into an Outcome. That Outcome is what travels on: a late failure may be added to it, then
 * Finish writes it and gives the status. At the end the progress object goes before those last
 * lines are written.
 */
#include "cli/CommandRun.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "cli/CliOptions.h"
#include "cli/CliTexts.h"
#include "cli/DocumentFormats.h"
#include "cli/DrivesCommand.h"
#include "cli/FirmwareCommand.h"
#include "cli/IdentifyCommand.h"
#include "cli/OffsetsCommands.h"
#include "cli/ProgressPauses.h"
#include "cli/ReportCommand.h"
#include "cli/ServiceCommand.h"
#include "cli/StatusCommand.h"
#include "cli/StoppingPauses.h"
#include "cli/TerminalPrompter.h"
#include "platform/ShownText.h"
#include "platform/WideText.h"
#include "steps/LoaderDetection.h"
#include "steps/ServiceSteps.h"

namespace kestova {
namespace {

// Works on its own copy of the outcome, since the status may change here. It changes before the
// document is built, so that "exit" in the JSON and the returned number agree.
int Finish(const CliConsole& console, bool json, const DocumentFormat& format, Outcome outcome) {
  // A stop the system asked for ends with the status a shell expects of SIGTERM.
  if (outcome.exit_status == cli_exit::kInterrupted && console.stop != nullptr &&
      console.stop->IsTermination()) {
    outcome.exit_status = cli_exit::kTerminated;
  }
  // One line each, whatever the failure's text took from outside.
  const std::string error = ShownUtf8(outcome.error);
  // A failure whose line is already out is not written a second time; the JSON document below
  // still carries its text.
  if (!error.empty() && !outcome.error_written) {
    WriteFailureLine(console.err, error);
  }
  if (json) {
    Json document = Stamped(outcome.document.value_or(Json::object()), format);
    if (outcome.exit_status != cli_exit::kDone) {
      document["error"] = error;
      document["exit"] = outcome.exit_status;
    }
    // A run that succeeded without a document prints nothing, even with --json. One that failed
    // without a document prints an object with "error" and "exit" added to the stamp.
    if (outcome.document || outcome.exit_status != cli_exit::kDone) {
      console.out << JsonText(document) << '\n';
      console.out.flush();
    }
  }
  return outcome.exit_status;
}

// On a run that had succeeded the text goes into the outcome, so Finish writes it and puts it in
// the JSON. On a failed run the first failure keeps its status and its place in the JSON, and the
// late one gets only its own line.
void AddLateFailure(const LateCheck& late_check, const CliConsole& console, Outcome* outcome) {
  const std::optional<std::string> late = late_check();
  if (!late) return;
  if (outcome->exit_status == cli_exit::kDone) {
    outcome->exit_status = cli_exit::kFailure;
    outcome->error = *late;
  } else {
    WriteFailureLine(console.err, *late);
  }
}

// What a run finds the loader for.
struct RunParts {
  // Borrowed from ExecuteCommand, which owns these or was given them, for the length of one
  // FindAndRun call.
  const CliConsole& console;
  Command& command;
  TerminalPrompter& prompter;
  // Null when standard error is not a terminal.
  ProgressPauses* progress;
  StoppingPauses* stopping;
};

// Finds the loader and runs the command on it; `loader` keeps the loader object for the
// library's end. An interrupt while the loader is looked for stops the run there.
Outcome FindAndRun(const CliOptions& options, const RunParts& run, const LoaderSeams& seams,
                   std::unique_ptr<KestovaLoader>* loader) {
  std::wstring error;
  DetectionFailure failure = DetectionFailure::kNone;
  std::optional<LibraryCallFailure> call;
  try {
    *loader = DetectLoaderOn(seams, &error, &failure, &call);
    // A loader that is found but cannot be refreshed does not count as missing: it skips the
    // loaderless run below and ends at the last return, with the loader's own error text.
    if (*loader != nullptr && (*loader)->RefreshRobotInfo()) {
      return run.command.Execute(
          {run.console, loader->get(), run.prompter, run.progress, run.stopping});
    }
    // No loader: a command that still has something to say runs without one, and tells why.
    if (*loader == nullptr && run.command.RunsWithoutLoader()) {
      return run.command.Execute(
          {run.console, nullptr, run.prompter, run.progress, run.stopping, ToUtf8(error)});
    }
  } catch (const WaitStopped&) {
    // This path returns before the TellDown below, so it has to write the metrics itself.
    TellDown(options, run.console);
    return FailedWith(cli_exit::kInterrupted, cli_text::kStoppedNothingDone);
  }
  // Both Execute calls return from inside the try, so this is reached only when no command was
  // run.
  TellDown(options, run.console);
  if (*loader == nullptr) {
    switch (failure) {
      // The virtual loader is suggested only when no port was chosen and no virtual model is
      // bound.
      case DetectionFailure::kNoRobot:
        // The robot library found none: the loader's power and cable first (the direct link's
        // texts give their own step); a run on the virtual loader has no hardware to do without.
        return FailedWith(
            cli_exit::kNoLoader,
            ToUtf8(error) + (seams.direct_link ? "" : cli_text::kNoRobotNextStep) +
                (seams.chosen_port.empty() && !options.binding.virtual_model
                     ? cli_text::kTryVirtualLoader + std::string(DefaultLoaderModel().virtual_key)
                     : std::string()));
      case DetectionFailure::kUnreachable:
        return FailedWith(cli_exit::kNoLoader, ToUtf8(error));
      case DetectionFailure::kMultipleRobots:
        return FailedWith(cli_exit::kNoLoader,
                          ToUtf8(error) + (seams.direct_link ? cli_text::kChooseWithPort : ""));
      // Takes in kNone too, the value `failure` starts with. The advice is made from `call`, which
      // stays empty unless detection filled it.
      default:
        return FailedWith(cli_exit::kFailure,
                          WithLibraryAdvice(ToUtf8(error), call, run.command.DirectLinkCanDoIt()));
    }
  }
  // Here the loader exists, so the text and the failed call come from it and not from the
  // detection's variables.
  return FailedWith(cli_exit::kFailure, WithLibraryAdvice(ToUtf8((*loader)->GetLastErrorText()),
                                                          (*loader)->LastLibraryCallFailure(),
                                                          run.command.DirectLinkCanDoIt()));
}

}  // namespace

std::unique_ptr<Command> MakeCommand(const CliOptions& options) {
  switch (options.command) {
    case Subcommand::kIdentify:
      return std::make_unique<IdentifyCommand>(options);
    case Subcommand::kOffsetsShow:
      return std::make_unique<ShowOffsetsCommand>(options);
    case Subcommand::kOffsetsSave:
      return std::make_unique<SaveOffsetsCommand>(options);
    case Subcommand::kOffsetsRestore:
      return std::make_unique<RestoreOffsetsCommand>(options);
    case Subcommand::kOffsetsFactory:
      return std::make_unique<FactoryOffsetsCommand>(options);
    // The three service commands share one class and differ in their arguments: the title, the
    // function giving the steps, a short name, and whether the library is needed.
    case Subcommand::kAlign:
      return std::make_unique<ServiceCommand>(options, "Aligning the printhead",
                                              &AlignPrintheadSteps, "align",
                                              /*needs_library=*/true);
    case Subcommand::kClean:
      return std::make_unique<ServiceCommand>(options, "Cleaning the printhead",
                                              &CleanPrintheadSteps, "clean",
                                              /*needs_library=*/true);
    case Subcommand::kCalibrateHeight:
      return std::make_unique<ServiceCommand>(options, "Calibrating the disc height",
                                              &CalibrateDiscHeightSteps, "calibrate-height",
                                              /*needs_library=*/false);
    case Subcommand::kFirmware:
      return std::make_unique<FirmwareCommand>(options);
    case Subcommand::kDrivesShow:
      return std::make_unique<ShowDrivesCommand>(options);
    case Subcommand::kDrivesAssign:
      return std::make_unique<AssignDrivesCommand>(options);
    case Subcommand::kStatus:
      return std::make_unique<StatusCommand>(options);
    case Subcommand::kReport:
      return std::make_unique<ReportCommand>(options);
  }
  // Not reached: the parser gives every subcommand. Identify is the options' own default.
  return std::make_unique<IdentifyCommand>(options);
}

// The seams are taken by value, because the pauses and the unanswered notice are replaced for this
// run alone.
int ExecuteCommand(const CliOptions& options, const CliConsole& console, LoaderSeams seams,
                   StoppingPauses& stopping, const LateCheck& late_check,
                   const std::string& library_failure) {
  const std::unique_ptr<Command> command = MakeCommand(options);
  command->set_library_failure(library_failure);
  // A refusal ends the run before the library is started or a loader looked for, so there is
  // nothing to undo; the late check is not asked either.
  if (const std::optional<Failure> refused = command->Prepare()) {
    return Finish(console, options, FailedWith(refused->exit_status, refused->text));
  }
  if (command->MovesNothing() && console.end_at_first_interrupt) console.end_at_first_interrupt();
  std::unique_ptr<ProgressPauses> progress;
  if (console.error_is_terminal) {
    // Wraps the pauses the seams came with, then takes their place, so it has to live as long as
    // the seams are in use.
    progress = std::make_unique<ProgressPauses>(*seams.pauses, console.err);
    seams.pauses = progress.get();
  }
  TerminalPrompter prompter(console.in, console.err, console.input_is_terminal, options.yes);
  // The lambda holds the pointer by reference and does not test it, so the prompter must not write
  // once `progress` is reset below.
  if (progress != nullptr) prompter.set_before_writing([&progress] { progress->Clear(); });
  // A loader that does not answer is not waited for in silence.
  seams.tell_unanswered = [&console, &progress](Pauses::Duration waited, Pauses::Duration more) {
    if (progress != nullptr) progress->Clear();
    const auto seconds = [](Pauses::Duration d) {
      // The cast drops the fraction: 2.9 seconds are told as 2.
      return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(d).count());
    };
    console.err << cli_text::kProgram << ": " << cli_text::kLoaderNotAnsweredFor << seconds(waited)
                << cli_text::kWaitingUpTo << seconds(more) << cli_text::kMoreForIt << '\n';
    console.err.flush();
  };
  prompter.set_stop(console.stop);
  // The direct link loads no library: nothing to start or end.
  if (!seams.direct_link) StartRobotLibrary(*seams.library);
  // Declared out here so that the loader outlives FindAndRun and is still there when the library
  // ends.
  std::unique_ptr<KestovaLoader> loader;
  Outcome outcome;
  {
    // The braces bound the armed time: the guard goes before the library is ended and the outcome
    // written.
    const StoppingPauses::Armed armed(stopping);
    outcome = FindAndRun(options, {console, *command, prompter, progress.get(), &stopping}, seams,
                         &loader);
  }
  // As the main window's Exit: the library ends before the loader object goes.
  if (!seams.direct_link) seams.library->Destroy();
  loader.reset();
  progress.reset();
  // An empty std::function throws when called, and the default argument is an empty one.
  if (late_check) AddLateFailure(late_check, console, &outcome);
  return Finish(console, options, outcome);
}

int Finish(const CliConsole& console, const CliOptions& options, const Outcome& outcome) {
  return Finish(console, options.json, DocumentFormatOf(options.command), outcome);
}

void TellDown(const CliOptions& options, const CliConsole& console) {
  // Tested here, so callers need not ask whether the run is a monitoring one.
  if (!options.prometheus) return;
  console.out << LoaderDownMetrics(options.binding.virtual_model != nullptr);
  console.out.flush();
}

// Sets no document, so with --json Finish writes the failure alone.
Outcome FailedWith(int exit_status, const std::string& text) {
  Outcome outcome;
  outcome.exit_status = exit_status;
  outcome.error = text;
  return outcome;
}

}  // namespace kestova
