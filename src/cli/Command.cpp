#include "cli/Command.h"

#include "cli/ProgressPauses.h"
#include "cli/StoppingPauses.h"
#include "cli/TerminalPrompter.h"
#include "loader/KestovaLoader.h"
#include "platform/JournalLines.h"
#include "platform/ShownText.h"
#include "platform/WideText.h"

namespace kestova {

void WriteFailureLine(std::ostream& err, const std::string& text) {
  // Texts from files, devices and the robot library come in it: shown with their control
  // characters written out (a line break of ours, before a usage hint, stays).
  err << FailureLines << std::string(cli_text::kProgram) + ": " + ShownLines(text) + '\n';
  err.flush();
}

Failure Stopped(const std::string& text) { return Failure{cli_exit::kInterrupted, text}; }

std::string Plural(std::size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// The status packet's error byte: codes up to it are the loader's own, the library's are above.
constexpr RobotLibResult kLargestLoaderErrorCode = 255;

std::string WithLibraryAdvice(const std::string& reason,
                              const std::optional<LibraryCallFailure>& call,
                              bool direct_link_can_do_it) {
  if (!call) return reason;
  std::string text = reason + cli_text::kLibraryFailedIn + ToUtf8(call->function) +
                     cli_text::kLibraryFailedWithCode + std::to_string(call->code);
  if (call->text.empty()) return text + cli_text::kLibraryHasNoText + cli_text::kNextStepReinstall;
  // The library's text stands in the reason already where the reason is its text with a context.
  const std::string library_text = ToUtf8(call->text);
  if (!reason.ends_with(library_text)) text += " (" + library_text + ")";
  if (direct_link_can_do_it && call->function == L"RobotLib_EnumRobots") {
    return text + cli_text::kNextStepDirectLink;
  }
  // A code a status packet can carry is the loader's own error (a jam, a cover open): the cable
  // is not what to look at then.
  if (call->code <= kLargestLoaderErrorCode) return text + cli_text::kNextStepSeeToTheLoader;
  return text + cli_text::kNextStepPowerAndCable;
}

Outcome Command::Execute(const CommandContext& context) {
  context_ = &context;
  std::optional<Failure> failure = RunToSafePoint();
  // The end is a safe point too: a stop that came too late to skip anything still ends the
  // program as stopped, its report standing.
  if (!failure && Stopping()) failure = Stopped(cli_text::kStoppedAllDone);
  // Clears the operation name while context_ is still set, since Operation dereferences it.
  Operation("");
  Outcome outcome;
  outcome.document = document_;
  if (failure) {
    outcome.exit_status = failure->exit_status;
    outcome.error = failure->text;
    outcome.error_written = failure->written;
  }
  context_ = nullptr;
  return outcome;
}

std::optional<Failure> Command::RunToSafePoint() {
  try {
    if (Stopping()) return Stopped(cli_text::kStoppedNothingDone);
    return Run();
  } catch (const PromptDeclined& declined) {
    return Failure{cli_exit::kUsage, declined.what()};
  } catch (const WaitStopped&) {
    return Stopped(cli_text::kStoppedWhileWaiting);
  } catch (const CommandStopped&) {
    return Stopped(stop_text_);
  }
}

void Command::Operation(const std::string& name) {
  if (context_->progress != nullptr) context_->progress->SetOperation(name);
}

bool Command::Stopping() const {
  return console().stop != nullptr && console().stop->IsRequested();
}

void Command::Emit(const Json& document, const std::string& text) {
  if (options_.json) {
    document_ = document;
    return;
  }
  // Whatever the text holds from outside (a model name, a firmware version, a file's field)
  // reaches the terminal as text, never as a control sequence.
  console().out << ShownLines(text);
  console().out.flush();
}

void Command::WriteError(const std::string& text) {
  if (context_->progress != nullptr) context_->progress->Clear();
  WriteFailureLine(console().err, text);
}

std::ostream& Command::Notes() { return options_.json ? console().err : console().out; }

Failure Command::LoaderFailure() const {
  return {cli_exit::kFailure,
          WithLibraryAdvice(ToUtf8(loader().GetLastErrorText()), loader().LastLibraryCallFailure(),
                            DirectLinkCanDoIt())};
}

std::optional<Failure> Command::DrivesNotListed() const {
  const std::optional<LibraryCallFailure>& call = loader().DriveListFailure();
  if (!call) return std::nullopt;
  const std::string reason = cli_text::kDrivesNotListed + ToUtf8(call->text);
  return Failure{cli_exit::kFailure, WithLibraryAdvice(reason, call, DirectLinkCanDoIt())};
}

std::optional<Failure> Command::RefuseOnDirectLink(const std::string& word) const {
  // Looks at the options alone, so Prepare can call this before there is a context.
  if (!options_.binding.direct_link) return std::nullopt;
  return Failure{cli_exit::kUsage, word + cli_text::kNeedsRobotLibrary};
}

std::string Command::ModelName() const { return ToUtf8(loader().GetModelName()); }
std::string Command::FirmwareVersion() const { return ToUtf8(loader().GetFirmwareVersion()); }
bool Command::SingleBin() const { return loader().IsSingleBinModel(); }

}  // namespace kestova
