#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "cli/Command.h"
#include "cli/KestovaCli.h"
#include "loader/KestovaLoader.h"

// One command's run in the console program, from its making to the end of the run: what
// KestovaCli runs once it has its options and its loader seams.

namespace kestova {

struct CliOptions;
class StoppingPauses;

// The command the options name.
std::unique_ptr<Command> MakeCommand(const CliOptions& options);

// A failure found after the command ended (a trace that could not be written): it fails a run
// that had succeeded, and is written besides the failure of one that had not.
using LateCheck = std::function<std::optional<std::string>()>;

// Runs the command of `options` on the loader the seams find: prepared, the robot library started,
// the loader detected, the command executed, the library ended; then Finish. `stopping` is the
// seams' own pauses, or stands in front of them: it is armed while the loader is found and the
// command runs.
int ExecuteCommand(const CliOptions& options, const CliConsole& console, LoaderSeams seams,
                   StoppingPauses& stopping, const LateCheck& late_check = nullptr,
                   const std::string& library_failure = {});

// The end of every run: the failure's line on standard error and, with --json, one document on
// standard output, the command's report with the failure added, or the failure alone. Returns the
// exit status.
int Finish(const CliConsole& console, const CliOptions& options, const Outcome& outcome);

// A monitoring run's metrics when the loader could not be looked at: the file a timer writes
// still says that the loader is down.
void TellDown(const CliOptions& options, const CliConsole& console);

Outcome FailedWith(int exit_status, const std::string& text);

}  // namespace kestova
