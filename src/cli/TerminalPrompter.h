#pragma once

#include <functional>
#include <iosfwd>
#include <stdexcept>
#include <string>

#include "platform/ConsoleInterrupts.h"
#include "steps/Prompter.h"

namespace kestova {

// A command could not go on: the operator said no, or a question came up with nobody to answer
// it. The console program ends the command where it stands.
class PromptDeclined : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A stop was requested while the command waited for an answer: the answer is not acted on, and the
// command ends where it stands, as at any other safe point.
class CommandStopped : public std::runtime_error {
 public:
  CommandStopped() : std::runtime_error("stopped") {}
};

// The console program's Prompter: a message box becomes a line on standard error ("caption:
// text") and, where it waits for the operator, a question read from standard input. An OK box is a
// note; an OK/Cancel box (an instruction before something moves) asks "Go on? [y/N]". Without a
// terminal to ask, a question is never left waiting: a Retry/Cancel box is cancelled, and a
// question that must be answered yes ends the command (PromptDeclined) unless --yes answered it
// in advance.
class TerminalPrompter final : public Prompter {
 public:
  // `can_ask`: standard input is a terminal. `assume_yes`: --yes was given.
  TerminalPrompter(std::istream& in, std::ostream& out, bool can_ask, bool assume_yes);

  // Runs before each line the prompter writes: a progress line on the same stream is cleared first.
  void set_before_writing(std::function<void()> before_writing) {
    before_writing_ = std::move(before_writing);
  }

  // Looked at once a question is answered: a stop requested meanwhile throws CommandStopped, as a
  // question is a safe point of every command that asks one. Notes never stop.
  void set_stop(const StopRequest* stop) { stop_ = stop; }

  Answer ShowMessage(const std::wstring& caption, const std::wstring& text, Buttons buttons,
                     Icon icon) override;
  // Files are named on the command line; nothing asks for one.
  std::wstring AskOpenFile(const std::wstring& title, const std::wstring& filter,
                           const std::wstring& start_folder) override;

  // A yes/no question of the console program's own before it changes the loader. Returns when the
  // answer is yes; throws PromptDeclined otherwise.
  void Confirm(const std::string& question);

  // The one form of every yes/no question: "question [y/N]", y or yes goes on; n, no, q, quit, an
  // empty line or the end of the input stops; anything else asks again. With --yes, yes without
  // reading; without a terminal, PromptDeclined.
  bool AskYesNo(const std::string& question);

 protected:
  void BeginWait() override {}
  void EndWait() override {}

 private:
  // One answer line, trimmed and lower case; false at the end of the input.
  bool ReadAnswer(std::string* answer);
  void ThrowIfStopped() const;

  std::istream& in_;
  std::ostream& out_;
  bool can_ask_;
  bool assume_yes_;
  std::function<void()> before_writing_;
  const StopRequest* stop_ = nullptr;
};

}  // namespace kestova
