/*
 * Puts messages and questions to a person at a terminal and reads the answers line by line.
 * ShowMessage and Confirm both use AskYesNo, and ReadAnswer tidies what was typed. A refusal comes
 * back as a value from ShowMessage but as PromptDeclined from Confirm. After each read the stop
 * request is checked before the answer is used, so a requested stop leaves as CommandStopped.
 */
#include "cli/TerminalPrompter.h"

#include <algorithm>
#include <cctype>
#include <istream>
#include <ostream>

#include "cli/CliTexts.h"
#include "platform/ShownText.h"
#include "platform/WideText.h"
#include "steps/StepTexts.h"

namespace kestova {

TerminalPrompter::TerminalPrompter(std::istream& in, std::ostream& out, bool can_ask,
                                   bool assume_yes)
    : in_(in), out_(out), can_ask_(can_ask), assume_yes_(assume_yes) {}

Prompter::Answer TerminalPrompter::ShowMessage(const std::wstring& caption,
                                               const std::wstring& text, Buttons buttons,
                                               Icon icon) {
  (void)icon;
  if (before_writing_) before_writing_();
  // The window's words for what to click have terminal words of their own.
  const std::wstring& said =
      text == step_text::kPlaceDiscInRightBin ? step_text::kPlaceDiscInRightBinAtTerminal : text;
  // What the message holds from outside (a holder's text, a library's failure) stays text.
  const std::string line = ShownLines(ToUtf8(caption) + ": " + ToUtf8(said));
  // A yes/no box's text is itself the question.
  if (buttons == Buttons::kYesNo) return AskYesNo(line) ? Answer::kYes : Answer::kNo;
  out_ << line << '\n';
  if (buttons == Buttons::kRetryCancel) {
    // Retrying without anyone to act on the loader would ask for ever; --yes does not change that.
    if (!can_ask_) {
      out_ << cli_text::kRetryOrCancel << cli_text::kCancelledNoTerminal << '\n';
      out_.flush();
      return Answer::kCancel;
    }
    for (;;) {
      out_ << cli_text::kRetryOrCancel;
      out_.flush();
      std::string answer;
      const bool answered = ReadAnswer(&answer);
      // Comes before the test for end of input: if a stop was requested, the command ends as
      // stopped and not as a cancelled retry.
      ThrowIfStopped();
      // End of input counts as Cancel, as asking again would loop for ever. An empty line does ask
      // again, unlike in AskYesNo, where it means no.
      if (!answered) return Answer::kCancel;
      if (answer == "r" || answer == "retry") return Answer::kRetry;
      if (answer == "c" || answer == "cancel") return Answer::kCancel;
    }
  }
  if (buttons == Buttons::kOkCancel) {
    return AskYesNo(cli_text::kGoOn) ? Answer::kOk : Answer::kCancel;
  }
  // A plain OK box does not wait for a key; the message is shown and the steps go on.
  out_.flush();
  return Answer::kOk;
}

std::wstring TerminalPrompter::AskOpenFile(const std::wstring& title, const std::wstring& filter,
                                           const std::wstring& start_folder) {
  (void)title;
  (void)filter;
  (void)start_folder;
  return {};
}

void TerminalPrompter::Confirm(const std::string& question) {
  if (before_writing_) before_writing_();
  if (!AskYesNo(question)) throw PromptDeclined(cli_text::kStoppedByOperator);
}

bool TerminalPrompter::AskYesNo(const std::string& question) {
  out_ << ShownLines(question);
  // Tested before can_ask_, so --yes also works without a terminal. A stop requested by then still
  // wins over the assumed yes.
  if (assume_yes_) {
    out_ << " yes (--yes)\n";
    out_.flush();
    ThrowIfStopped();
    return true;
  }
  if (!can_ask_) {
    out_ << '\n';
    out_.flush();
    throw PromptDeclined(cli_text::kNoTerminalToAnswer);
  }
  for (;;) {
    out_ << cli_text::kYesOrNo;
    out_.flush();
    std::string answer;
    const bool answered = ReadAnswer(&answer);
    ThrowIfStopped();
    if (!answered) return false;
    if (answer == "y" || answer == "yes") return true;
    if (answer.empty() || answer == "n" || answer == "no" || answer == "q" || answer == "quit") {
      return false;
    }
    out_ << cli_text::kAnswerYesOrNo << question;
  }
}

void TerminalPrompter::ThrowIfStopped() const {
  if (stop_ != nullptr && stop_->IsRequested()) throw CommandStopped();
}

// Trims and lowers the line, so "  Yes " arrives as "yes" and a line of blanks as an empty answer.
// At end of input it returns false and leaves *answer untouched.
bool TerminalPrompter::ReadAnswer(std::string* answer) {
  std::string line;
  if (!std::getline(in_, line)) {
    out_ << '\n';
    return false;
  }
  const auto not_space = [](unsigned char c) { return !std::isspace(c); };
  line.erase(line.begin(), std::find_if(line.begin(), line.end(), not_space));
  // base() of the reverse search points just past the last character that is not a space, so the
  // erase takes the trailing blanks alone.
  line.erase(std::find_if(line.rbegin(), line.rend(), not_space).base(), line.end());
  std::transform(line.begin(), line.end(), line.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  *answer = line;
  return true;
}

}  // namespace kestova
