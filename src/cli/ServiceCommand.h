#pragma once

#include <optional>
#include <string>
#include <utility>

#include "cli/Command.h"
#include "steps/ServiceSteps.h"

namespace kestova {

class Prompter;

// Align, clean and calibrate-height: one of the main window's service buttons, its step sequence
// run as the window runs it.
class ServiceCommand final : public Command {
 public:
  using Steps = ServiceResult (*)(KestovaLoader&, Prompter&);

  // `name` is what the progress line and the report call the operation ("Aligning the
  // printhead"); `command` is the subcommand's word in the JSON report.
  // `needs_library`: the steps go through the robot library (the printhead actions).
  ServiceCommand(const CliOptions& options, std::string name, Steps steps, const char* command,
                 bool needs_library)
      : Command(options),
        name_(std::move(name)),
        steps_(steps),
        command_(command),
        needs_library_(needs_library) {}

  std::optional<Failure> Prepare() override {
    return needs_library_ ? RefuseOnDirectLink(command_) : std::nullopt;
  }
  bool DirectLinkCanDoIt() const override { return !needs_library_; }

 private:
  std::optional<Failure> Run() override;

  std::string name_;
  Steps steps_;
  const char* command_;
  bool needs_library_;
};

}  // namespace kestova
