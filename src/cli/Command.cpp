#include "cli/Command.h"

#include "cli/ProgressPauses.h"
#include "cli/StoppingPauses.h"
#include "cli/TerminalPrompter.h"
#include "loader/KestovaLoader.h"
#include "platform/ShownText.h"
#include "platform/WideText.h"

namespace kestova {

Failure Stopped(const std::string& text) { return Failure{cli_exit::kInterrupted, text}; }

std::string Plural(std::size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

Outcome Command::Execute(const CommandContext& context) {
  context_ = &context;
  std::optional<Failure> failure = RunToSafePoint();
  // The end is a safe point too: a stop that came too late to skip anything still ends the
  // program as stopped, its report standing.
  if (!failure && Stopping()) failure = Stopped(cli_text::kStoppedAllDone);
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
  console().err << cli_text::kProgram << ": " << ShownUtf8(text) << '\n';
  console().err.flush();
}

std::ostream& Command::Notes() { return options_.json ? console().err : console().out; }

Failure Command::LoaderFailure() const {
  return {cli_exit::kFailure, ToUtf8(loader().GetLastErrorText())};
}

std::optional<Failure> Command::RefuseOnDirectLink(const std::string& word) const {
  if (!options_.binding.direct_link) return std::nullopt;
  return Failure{cli_exit::kUsage, word + cli_text::kNeedsRobotLibrary};
}

std::string Command::ModelName() const { return ToUtf8(loader().GetModelName()); }
std::string Command::FirmwareVersion() const { return ToUtf8(loader().GetFirmwareVersion()); }
bool Command::SingleBin() const { return loader().IsSingleBinModel(); }

}  // namespace kestova
