#include "cli/ServiceCommand.h"

#include <cctype>

#include "cli/TerminalPrompter.h"

namespace kestova {

std::optional<Failure> ServiceCommand::Run() {
  // The prompt is the command's safe point: the operation has not started when it is answered.
  std::string doing = name_;
  doing.front() = static_cast<char>(std::tolower(static_cast<unsigned char>(doing.front())));
  set_stop_text("stopped before " + doing + "; nothing was done");
  Operation(name_);
  const ServiceResult result = steps_(loader(), prompter());
  Operation("");
  // Said no at the question before anything moved: as any other question declined.
  if (result == ServiceResult::kCancelled)
    return Failure{cli_exit::kUsage, cli_text::kStoppedByOperator};
  if (result == ServiceResult::kFailed) return LoaderFailure();
  Emit(Json{{"command", command_}, {"model", ModelName()}, {"done", true}}, name_ + ": done\n");
  return std::nullopt;
}

}  // namespace kestova
