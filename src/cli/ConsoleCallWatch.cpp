#include "cli/ConsoleCallWatch.h"

#include <ostream>

#include "cli/CliTexts.h"
#include "platform/WideText.h"

namespace kestova {

void ConsoleCallWatch::OnUnanswered(const std::wstring& call, Pauses::Duration waited) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (told_) return;
  told_ = true;
  err_ << cli_text::kProgram << ": " << ToUtf8(call) << cli_text::kNotAnsweredFor
       << waited.count() / 1000 << cli_text::kNotAnsweredHowToStop << '\n';
  err_.flush();
}

void ConsoleCallWatch::OnAnswered() {
  std::lock_guard<std::mutex> lock(mutex_);
  told_ = false;
}

}  // namespace kestova
