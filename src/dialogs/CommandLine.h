#pragma once

#include <optional>
#include <string>
#include <vector>

#include "binding/CommandLineOptions.h"

namespace kestova {

struct CommandLineResult {
  std::optional<CommandLineOptions> options;
  std::string error;  // one line, when options is empty
  // The virtual loader's faults, when the action is to list them.
  std::string fault_list;
};

// Parses the arguments after the program name. The display options of the user-interface toolkit
// (-platform NAME, -style NAME, ...) are let through for it.
CommandLineResult ParseCommandLine(const std::vector<std::string>& arguments);

// The help for `program`, as the windowed program of `host` runs: on Windows without the toolkit's
// options, and with the robot library looked for beside the program and in the system folder.
std::string UsageText(const std::string& program, ProgramHost host = kThisHost);

}  // namespace kestova
