#pragma once

// The console program's own texts, kept together for review. The loader's and the windows' texts
// it shows (failures, prompts) are theirs, used as they stand.

#include <string>

namespace kestova::cli_text {

inline constexpr char kProgram[] = "kestova";
// Around the loader models' names, as LoaderModelsInWords lists them before a noun.
inline constexpr char kDescription[] = "Service from a terminal for one ";
inline constexpr char kDescriptionEnd[] = " disc-publishing autoloader.";

inline constexpr char kRetryOrCancel[] = "[r]etry or [c]ancel? ";
// After an instruction to the operator (an OK/Cancel box of the windows): y goes on, n, q or an
// empty line stops, anything else asks again.
inline constexpr char kGoOn[] = "Go on?";
inline constexpr char kYesOrNo[] = " [y/N] ";
inline constexpr char kAnswerYesOrNo[] = "Answer y to go on, or n to stop.\n";
// The answer a Retry/Cancel question gets without a terminal, after the question it answers.
inline constexpr char kCancelledNoTerminal[] = "cancel (no terminal to answer)";
inline constexpr char kNoTerminalToAnswer[] =
    "there is no terminal to answer; give --yes to go on without asking";
inline constexpr char kStoppedByOperator[] = "stopped: not confirmed";

// After the model's name in identify and status on the virtual loader.
inline constexpr char kVirtualLoaderMark[] = " (virtual loader, no hardware)";
// The metrics' label of every sample on the virtual loader.
inline constexpr char kVirtualLabel[] = "virtual=\"true\"";

// After a usage error: where the usage of the command as typed so far is ("kestova offsets save"
// gives "Run 'kestova help offsets save' for the usage.").
inline std::string UsageHint(const std::string& command_typed) {
  const std::string program = kProgram;
  const std::string words =
      command_typed.size() > program.size() ? command_typed.substr(program.size()) : "";
  return "Run '" + program + " help" + words + "' for the usage.";
}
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
// identify on the direct link, when the loader's device is there but no status packet comes; the
// transfer's reason follows.
inline constexpr char kNoAnswerOnDirectLink[] = "the loader does not answer on the direct link - ";
// drives assign, when the default user's copy of the drive values was refused.
inline constexpr char kDefaultUserCopyRefused[] =
    "the drives are assigned, but their values could not be copied to the default user's "
    "profile (HKEY_USERS\\.DEFAULT), which needs an elevated prompt: run the command again from "
    "a prompt started with \"Run as administrator\"";

// After the reason of a failure that the robot library's own call gave: "Failed to find any
// robots - The robot is busy; the robot library failed in RobotLib_EnumRobots with code 503 (The
// robot is busy): the direct link reaches the loader without it, add --direct-link". The next step
// is one of three: the direct link where the command works over it and the library could not even
// list the robots, a new installation where the library has no text for its own code, the loader
// itself for one of the loader's own error codes (a jam), the loader's power and cable otherwise.
// The library's text is not said twice where the reason already ends in it.
inline constexpr char kLibraryFailedIn[] = "; the robot library failed in ";
inline constexpr char kLibraryFailedWithCode[] = " with code ";
inline constexpr char kLibraryHasNoText[] = ", which it has no text for";
inline constexpr char kNextStepDirectLink[] =
    ": the direct link reaches the loader without it, add --direct-link";
inline constexpr char kNextStepReinstall[] = ": install the maker's robot library again";
inline constexpr char kNextStepPowerAndCable[] =
    ": see that the loader is switched on and its USB cable is in at both ends, then try again";
inline constexpr char kNextStepSeeToTheLoader[] =
    ": the loader itself reports this; see to it at the loader as the text says, then try again";

// A wait for a loader that does not answer, after its first unanswered read: "kestova: the loader
// has not answered for 10 s; waiting up to 47 s more for it".
inline constexpr char kLoaderNotAnsweredFor[] = "the loader has not answered for ";
inline constexpr char kWaitingUpTo[] = " s; waiting up to ";
inline constexpr char kMoreForIt[] = " s more for it";

// The robot library's drive enumeration failed; the library's text follows.
inline constexpr char kDrivesNotListed[] = "The drives could not be listed - ";

// Added to a start that found no loader, or several on the direct link: the option that goes on.
// Followed by the default model's word for --virtual-loader.
inline constexpr char kTryVirtualLoader[] =
    ", or, to try the tool without hardware, add --virtual-loader ";
// After "Failed to find any robots": where to look first.
inline constexpr char kNoRobotNextStep[] =
    "; see that the loader is switched on and its USB cable is in at both ends";
inline constexpr char kChooseWithPort[] = ". Choose one with --port PATH";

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

// The system's request to end (SIGTERM): the first notice, and the line of an end at once, which
// names the robot-library call left when one had not answered: "kestova: ended at SIGTERM while
// RobotLib_SystemAction had not answered; ...".
inline constexpr unsigned kTerminationGraceSeconds = 4;
inline constexpr char kTerminating[] =
    "\nkestova: ending (SIGTERM): stopping at the next safe point, within 4 s\n";
inline constexpr char kEndedOnTermination[] =
    "\nkestova: ended at SIGTERM; the loader may be in the middle of a command: look at it with "
    "'kestova status' before the next one\n";
inline constexpr char kEndedOnTerminationIn[] = "kestova: ended at SIGTERM while ";
inline constexpr char kEndedOnTerminationState[] =
    " had not answered; the loader may still be carrying out what it was asked: look at it with "
    "'kestova status' before the next command\n";
// A failure that nothing handled ended the program (the main's last guard).
inline constexpr char kEndedByFailure[] = "ended by a failure of its own: ";
inline constexpr char kUnknownFailure[] = "unknown";

}  // namespace kestova::cli_text
