#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/CliOptions.h"
#include "cli/CommandTree.h"
#include "cli/KestovaCli.h"

namespace kestova {

// A parse that ends the program before any loader is touched.
struct ParseOutcome {
  std::optional<CliOptions> options;
  int exit_status = cli_exit::kDone;
  std::string output;  // standard output
  std::string error;   // one line for standard error
  // The command as typed as far as the parser understood it ("kestova offsets save"), for the
  // hint after a usage error; empty when the parse did not fail.
  std::string command_typed;
  // The command the parse reached when it failed, if it reached one that runs.
  std::optional<Subcommand> command_reached;
};

// Reads the command line; `arguments` follow the program's name. One definition of the command
// line serves parsing and --help.
ParseOutcome Parse(const std::vector<std::string>& arguments);

}  // namespace kestova
