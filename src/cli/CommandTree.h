#pragma once

#include <string>
#include <vector>

namespace kestova {

// The console program's commands and options as its parser defines them, for what is written from
// them rather than beside them (the shells' completions): nothing here can drift from the parser.

// An option, or an argument in its place (a positional, whose `names` are empty).
struct OptionEntry {
  std::vector<std::string> names;  // "-y", "--yes"
  std::string value;               // the value's name ("FILE", "MODEL"); empty for a flag
  std::vector<std::string> words;  // the values it takes where they are a fixed list
  bool file = false;               // the value is a path on this machine
  std::string description;         // on one line
};

struct CommandEntry {
  std::string name;         // "kestova", "offsets", "save"
  std::string description;  // on one line
  std::vector<OptionEntry> options;
  std::vector<OptionEntry> positionals;
  std::vector<CommandEntry> commands;
  // The words the command's arguments take, where they are commands (help's COMMAND).
  bool arguments_name_commands = false;
};

// The program's tree, its options those given before or after any command.
CommandEntry ProgramCommandTree();

}  // namespace kestova
