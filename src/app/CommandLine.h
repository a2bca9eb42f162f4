#pragma once

#include <optional>
#include <string>
#include <vector>

#include "sim/Faults.h"

namespace kestova {

struct CommandLineOptions {
  enum class Action { kRun, kHelp, kVersion, kListFaults };
  enum class VirtualModel { k4200, kSe3 };

  Action action = Action::kRun;
  // Set: run on the virtual loader of that model instead of the platform.
  std::optional<VirtualModel> virtual_model;
  // Empty: the platform's default file name, next to the executable, then on the library path.
  std::string robot_library;
  // Empty: no trace.
  std::string trace_file;
  // The faults the virtual loader starts with.
  sim::Faults virtual_faults;
};

struct CommandLineResult {
  std::optional<CommandLineOptions> options;
  std::string error;  // one line, when options is empty
};

// Parses the arguments after the program name. The display options of the user-interface toolkit
// (-platform NAME, -style NAME, ...) are let through for it.
CommandLineResult ParseCommandLine(const std::vector<std::string>& arguments);

std::string UsageText(const std::string& program);

}  // namespace kestova
