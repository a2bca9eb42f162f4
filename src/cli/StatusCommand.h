#pragma once

#include <optional>
#include <string>

#include "binding/LoaderBinding.h"
#include "cli/Command.h"

namespace kestova {

// One look at the loader that moves nothing: identity, the robot library's state, one status
// packet (state letter, error code, picker, offsets) and the drives. For monitoring: it holds the
// loader's device for one exchange only, so it can run every minute beside other work.
class StatusCommand final : public Command {
 public:
  using Command::Command;
  bool MovesNothing() const override { return true; }

 private:
  std::optional<Failure> Run() override;
};

// One look as status reports it without --prometheus: its JSON document and its text, and why a
// channel did not answer (empty when both did). The support report keeps it too.
struct StatusLook {
  Json document;
  std::string text;
  std::string failure;
};
StatusLook LookAtLoader(KestovaLoader& loader, bool virtual_loader);

// The metrics of a run that found no loader or one that did not answer: only kestova_loader_up 0
// (labelled virtual on the virtual loader).
std::string LoaderDownMetrics(bool virtual_loader);
// A monitoring run's metrics while another program holds the loader: in service with the holder's
// user (as the system names it), how long it has held the loader, and whether that is another
// user's program past the longest its work takes; nothing of the loader itself.
std::string InServiceMetrics(const LoaderHolder& holder);
// A job's metrics when it did not run because the loader's lock cannot be made safely.
std::string LockSkippedMetrics();

// A label value as the text exposition format writes it between double quotes.
std::string EscapeLabelValue(const std::string& value);

}  // namespace kestova
