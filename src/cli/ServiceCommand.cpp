#include "cli/ServiceCommand.h"

#include <cctype>

#include "cli/TerminalPrompter.h"

namespace kestova {

std::optional<Failure> ServiceCommand::Run() {
  // The prompt is the command's safe point: the operation has not started when it is answered.
  std::string doing = name_;
  doing.front() = static_cast<char>(std::tolower(static_cast<unsigned char>(doing.front())));
  set_stop_text("stopped before " + doing + "; nothing was done");
  // These commands' OK boxes tell the operator to load discs and close the cover first.
  prompter().set_ok_waits_for_operator(true);
  Operation(name_);
  const bool done = steps_(loader(), prompter());
  Operation("");
  prompter().set_ok_waits_for_operator(false);
  if (!done) return LoaderFailure();
  Emit(Json{{"command", command_}, {"model", ModelName()}, {"done", true}}, name_ + ": done\n");
  return std::nullopt;
}

}  // namespace kestova
