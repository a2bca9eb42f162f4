#pragma once

#include <string>

#include "cli/CommandTree.h"

namespace kestova {

// The shells' completions of the console program, written from its command tree, so that a
// command or option the parser gains is completed without a second list to keep: each completes
// the commands where a command may stand, the options of the command typed so far with the
// program's own, the words an option takes (the virtual loader's models and faults), paths where
// an option or argument names a file, and after "help" the commands again.
//
// bash: a function for `complete -F`, for the folder bash-completion loads from
// (share/bash-completion/completions/kestova); it needs no more than bash itself.
std::string BashCompletion(const CommandEntry& program);
// zsh: an autoloaded completion function (_kestova, for a folder on $fpath), over _describe and
// _files.
std::string ZshCompletion(const CommandEntry& program);
// fish: `complete` lines (share/fish/vendor_completions.d/kestova.fish).
std::string FishCompletion(const CommandEntry& program);

}  // namespace kestova
