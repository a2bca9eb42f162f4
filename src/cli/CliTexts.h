#pragma once

// The console program's own texts, kept together for review. The loader's and the windows' texts
// it shows (failures, prompts) are theirs, used as they stand.

namespace kestova::cli_text {

inline constexpr char kProgram[] = "kestova";
inline constexpr char kDescription[] =
    "Service from a terminal for one 4200-series or SE-3 disc-publishing autoloader.";

inline constexpr char kRetryOrCancel[] = "[r]etry or [c]ancel? ";
inline constexpr char kEnterToGoOn[] = "Press Enter to go on, or q and Enter to stop: ";
inline constexpr char kCancelledNoTerminal[] = "(no terminal to answer: cancelled)";
inline constexpr char kNoTerminalToAnswer[] =
    "there is no terminal to answer; give --yes to go on without asking";
inline constexpr char kStoppedByOperator[] = "stopped: not confirmed";

inline constexpr char kUsageHint[] = "Run 'kestova --help' for the usage.";
inline constexpr char kPrometheusExcludesJson[] =
    "--prometheus excludes --json: the metrics are Prometheus' text format, one document of its "
    "own";

// Written from the interrupt handler, whole lines of their own. On a terminal they start with a
// new line, which ends the line the interrupt left ("^C", the progress line); written elsewhere (a
// log, a job's journal) they start at once: InterruptNotice skips that new line.
inline constexpr char kStopping[] =
    "\nkestova: stopping at the next safe point; interrupt again to end at once\n";
inline constexpr char kEndedAtOnce[] =
    "\nkestova: ended at once; the loader may be in the middle of a command\n";
// A command that moves nothing (identify, status, offsets show) ends at the first interrupt.
inline constexpr char kEndedMovingNothing[] = "\nkestova: ended; the command had moved nothing\n";
constexpr const char* InterruptNotice(const char* notice, bool error_is_terminal) {
  return error_is_terminal || notice[0] != '\n' ? notice : notice + 1;
}

// A command that needs the robot library, on the direct link: its word goes in front.
inline constexpr char kNeedsRobotLibrary[] =
    " needs the maker's robot library, which --direct-link does not load";
inline constexpr char kDirectLinkChannel[] = "direct-link";
// drives assign, when the default user's copy of the drive values was refused.
inline constexpr char kDefaultUserCopyRefused[] =
    "the drives are assigned, but their values could not be copied to the default user's "
    "profile (HKEY_USERS\\.DEFAULT), which needs an elevated prompt: run the command again from "
    "a prompt started with \"Run as administrator\"";

// Added to a start that found no loader, or several on the direct link: the option that goes on.
inline constexpr char kTryVirtualLoader[] =
    "; to try the tool without hardware, add --virtual-loader 4200";
inline constexpr char kChooseWithPort[] = ". Choose one with --port PATH";

// kestova report on Windows, before anything is done.
inline constexpr char kReportNotOnWindows[] =
    "report is not available on Windows yet: send the trace of the failing command (--trace FILE) "
    "and the output of 'kestova status --json' instead";

inline constexpr char kStoppedNothingDone[] = "stopped; nothing was done";

// Another program holds the loader (after the binding's text, which names it).
inline constexpr char kTryAgainWhenDone[] = " Try again when it is done.";
inline constexpr char kRunSkipped[] = " This run of 'kestova ";
inline constexpr char kRunSkippedEnd[] = "' is skipped.";
inline constexpr char kInService[] = "In service: ";
// An interrupt in the middle of a wait for the loader.
inline constexpr char kStoppedWhileWaiting[] =
    "stopped while waiting for the loader; a command it was given may still be running";

// A robot-library call that has not answered for a minute: "kestova: RobotLib_SystemAction has not
// answered for 60 s; interrupt to stop at the next safe point, twice to end at once".
inline constexpr char kNotAnsweredFor[] = " has not answered for ";
// status, when a call has not answered within --time-limit: "RobotLib_GetRobotStatus has not
// answered within the time limit of 20 s; the loader's state is unknown".
inline constexpr char kNotAnsweredWithin[] = " has not answered within the time limit of ";
inline constexpr char kStateUnknown[] = " s; the loader's state is unknown";
inline constexpr char kNotAnsweredHowToStop[] =
    " s; interrupt to stop at the next safe point, twice to end at once";
inline constexpr char kStoppedAllDone[] = "stopped; the command had already run to its end";

// A failure that nothing handled ended the program (the main's last guard).
inline constexpr char kEndedByFailure[] = "ended by a failure of its own: ";
inline constexpr char kUnknownFailure[] = "unknown";

}  // namespace kestova::cli_text
