#pragma once

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

namespace kestova {

// A usage error of the parser in the program's own words, the style of every other line it
// writes: what was not understood, named as it was typed, and what would be. `command` is the
// command as typed so far ("kestova offsets save"), `arguments` the command line, whose order
// says which of several words not understood came first. A text this does not know is kept, in
// lower case at its start.
std::string UsageErrorText(const CLI::Error& error, const std::string& command,
                           const std::vector<std::string>& arguments);

}  // namespace kestova
