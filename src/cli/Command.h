#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <utility>

#include "cli/CliOptions.h"
#include "cli/CliTexts.h"
#include "cli/KestovaCli.h"
#include "loader/KestovaLoader.h"

namespace kestova {

class ProgressPauses;
class StoppingPauses;
class TerminalPrompter;

using Json = nlohmann::ordered_json;

// A document as the program writes it (two blanks a level). A text that is no UTF-8 is written
// with U+FFFD in its place rather than end the program: every text should have been shown
// escaped before (ShownText.h), this is the last guard.
inline std::string JsonText(const Json& document) {
  return document.dump(2, ' ', false, Json::error_handler_t::replace);
}

// How a command ended: its exit status, the failure's line for standard error (empty when it
// succeeded), and the JSON report it made, if any.
struct Outcome {
  int exit_status = cli_exit::kDone;
  std::string error;
  // The line went to standard error already, where it happened.
  bool error_written = false;
  std::optional<Json> document;
};

// A failure's text on standard error, as the program's line ("kestova: " and `text`), in one
// write marked as a failure's for the journal; then flushed.
void WriteFailureLine(std::ostream& err, const std::string& text);

// A failure the command ends with: its exit status and the line for standard error.
struct Failure {
  int exit_status;
  std::string text;
  bool written = false;
};

Failure Stopped(const std::string& text);

std::string Plural(std::size_t count, const char* one, const char* many);

// `reason` (a failure's text) followed by what a failed robot-library call behind it adds: that
// the library failed, in which call, its code and text, and one next step.
// `direct_link_can_do_it`: the command works over the direct link too.
std::string WithLibraryAdvice(const std::string& reason,
                              const std::optional<LibraryCallFailure>& call,
                              bool direct_link_can_do_it);

// What a command runs on: the run's console, the connected loader, the questions asked on the
// terminal, and the progress line (none when standard error is no terminal).
struct CommandContext {
  const CliConsole& console;
  // Null only for a command that runs without a loader (RunsWithoutLoader) when none was found.
  KestovaLoader* loader;
  TerminalPrompter& prompter;
  ProgressPauses* progress;
  // The waits an interrupt cuts short; null where nothing stops a command.
  StoppingPauses* stopping = nullptr;
  // Why no loader was found, in the detection's own words, when none was.
  std::string detection_failure{};
};

// One subcommand. It is made from the options before any loader is looked for, so that a file it
// must read can end the run first; then it runs once on the connected loader.
class Command {
 public:
  explicit Command(const CliOptions& options) : options_(options) {}
  virtual ~Command() = default;
  Command(const Command&) = delete;
  Command& operator=(const Command&) = delete;

  // What the command reads before any loader is touched; a failure ends the run there.
  virtual std::optional<Failure> Prepare() { return std::nullopt; }

  // The command only reads from the loader and writes no file: an interrupt may end it at once,
  // as nothing is left half done.
  virtual bool MovesNothing() const { return false; }

  // The command works over the direct link, without the robot library.
  virtual bool DirectLinkCanDoIt() const { return true; }

  // The command is worth running when no loader was found (the support report, which says why):
  // it then runs without one, and also on the direct link when the robot library did not load,
  // told why by `set_library_failure`.
  virtual bool RunsWithoutLoader() const { return false; }
  void set_library_failure(std::string text) { library_failure_ = std::move(text); }

  // Runs the command to its end or to a safe point where a stop was requested. The JSON report is
  // the caller's to write; text reports are written as they come.
  Outcome Execute(const CommandContext& context);

 protected:
  // The command's own steps. A question it asks may end it by throwing PromptDeclined, or
  // CommandStopped, which ends it with the stop text.
  virtual std::optional<Failure> Run() = 0;

  const CliOptions& options() const { return options_; }
  const CliConsole& console() const { return context_->console; }
  KestovaLoader& loader() const { return *context_->loader; }
  // Whether a loader was found; only a command that runs without one asks.
  bool HasLoader() const { return context_->loader != nullptr; }
  const std::string& DetectionFailure() const { return context_->detection_failure; }
  // Why the robot library did not load, where the command runs on the direct link for want of it.
  const std::string& LibraryFailure() const { return library_failure_; }
  TerminalPrompter& prompter() const { return context_->prompter; }
  // The waits an interrupt cuts short, for a stretch that holds the stop (StoppingPauses::Held);
  // may be null.
  StoppingPauses* stopping() const { return context_->stopping; }

  // What a stop at the command's question means.
  void set_stop_text(std::string text) { stop_text_ = std::move(text); }
  const std::string& stop_text() const { return stop_text_; }

  void Operation(const std::string& name);
  // A safe point: whether the command is to stop here.
  bool Stopping() const;

  // Standard output gets either the JSON document or the text, never both. The document is kept
  // for the end of the run, so that a failure after it still leaves one document.
  void Emit(const Json& document, const std::string& text);
  // A line for standard error at once, before what the command shows next.
  void WriteError(const std::string& text);
  // Lines meant for the operator while a command runs: standard output, or standard error when
  // standard output carries JSON.
  std::ostream& Notes();

  Failure LoaderFailure() const;
  // The drive table is empty because the robot library could not list the drives.
  std::optional<Failure> DrivesNotListed() const;
  // For a command that needs the robot library: refused (status 2, nothing done) on the direct
  // link, where none is loaded; `word` is the command as it was typed.
  std::optional<Failure> RefuseOnDirectLink(const std::string& word) const;
  std::string ModelName() const;
  // The run is on the virtual loader (--virtual-loader): what it reports says so.
  bool VirtualLoader() const { return options_.binding.virtual_model != nullptr; }
  std::string FirmwareVersion() const;
  bool SingleBin() const;

 private:
  std::optional<Failure> RunToSafePoint();

  const CliOptions& options_;
  const CommandContext* context_ = nullptr;
  std::optional<Json> document_;
  std::string stop_text_ = cli_text::kStoppedNothingDone;
  std::string library_failure_;
};

}  // namespace kestova
