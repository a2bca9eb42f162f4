/*
 * Writes the completion scripts for bash, zsh and fish from the program's command tree. The tree
 * is flattened into levels, each a path such as "kestova offsets save" with its command. From
 * these and the options that take a value, each writer emits lookup functions, and then code in
 * the shell's own language that walks the words typed, builds a path and asks those functions. The
 * path is the key between the two halves: the walk must join words with one space, just as
 * AddLevels does. Levels and option lists point into the tree, which must stay unchanged until the
 * text is returned.
 */
#include "cli/Completions.h"

#include <algorithm>
#include <functional>
#include <sstream>
#include <vector>

namespace kestova {
namespace {

// Every command of the tree with its words from the program on ("kestova offsets save"), the
// program first, each command before those below it.
struct Level {
  std::string path;
  // Not owned. Its address also tells the program's own level from the others, so it must point
  // into the tree itself and not at a copy.
  const CommandEntry* command;
};

// Adds the command, then goes down into each one below it before moving on to the next. A program
// "kestova" with "offsets" (holding "save") and "report" gives "kestova", "kestova offsets",
// "kestova offsets save", "kestova report".
void AddLevels(const CommandEntry& command, const std::string& path, std::vector<Level>* levels) {
  levels->push_back({path, &command});
  for (const CommandEntry& sub : command.commands) AddLevels(sub, path + ' ' + sub.name, levels);
}

// The program's name is the first word of every path, and the walks in the scripts start from that
// same word.
std::vector<Level> LevelsOf(const CommandEntry& program) {
  std::vector<Level> levels;
  AddLevels(program, program.name, &levels);
  return levels;
}

// Goes by the long name alone; an option that has only "-h" does not count as help.
bool IsHelpOption(const OptionEntry& option) {
  return std::find(option.names.begin(), option.names.end(), "--help") != option.names.end();
}

// The options a command takes: its own, then the program's (which stand before or after any
// command), each once.
std::vector<const OptionEntry*> OptionsAt(const Level& level, const CommandEntry& program) {
  std::vector<const OptionEntry*> options;
  for (const OptionEntry& option : level.command->options) options.push_back(&option);
  // Compared by address: at the program's own level the loop above has already added these
  // options.
  if (level.command != &program) {
    for (const OptionEntry& option : program.options) {
      // The program's --help is left out so that a command with its own does not list it twice.
      if (!IsHelpOption(option)) options.push_back(&option);
    }
  }
  return options;
}

// Every option of the tree that takes a value, each name once.
std::vector<const OptionEntry*> ValueOptions(const std::vector<Level>& levels) {
  // Two options are taken as the same when their first names match, and the one met first stays.
  // The scripts look a value up by the option's name without the command, so a name used by two
  // commands must take the same kind of value in both.
  std::vector<const OptionEntry*> options;
  std::vector<std::string> seen;
  for (const Level& level : levels) {
    for (const OptionEntry& option : level.command->options) {
      // An empty value name marks a flag, and empty names a positional. The second test also keeps
      // front() from being called on an empty list below.
      if (option.value.empty() || option.names.empty()) continue;
      if (std::find(seen.begin(), seen.end(), option.names.front()) != seen.end()) continue;
      seen.push_back(option.names.front());
      options.push_back(&option);
    }
  }
  return options;
}

// What can be offered for a command's arguments beyond the names of its subcommands.
enum class Arguments { kNone, kFiles, kCommands };

// Naming commands wins over files, and one positional that is a path is enough for kFiles.
// Arguments of another kind give kNone, so nothing is offered for them.
Arguments ArgumentsOf(const CommandEntry& command) {
  if (command.arguments_name_commands) return Arguments::kCommands;
  for (const OptionEntry& positional : command.positionals) {
    if (positional.file) return Arguments::kFiles;
  }
  return Arguments::kNone;
}

// An empty result so far stands for "no word yet", which keeps the separator off the front: "-o"
// and "--output" with " | " give "-o | --output".
std::string Joined(const std::vector<std::string>& words, const char* between = " ") {
  std::string joined;
  for (const std::string& word : words) joined += (joined.empty() ? "" : between) + word;
  return joined;
}

std::vector<std::string> CommandNames(const CommandEntry& command) {
  std::vector<std::string> names;
  for (const CommandEntry& sub : command.commands) names.push_back(sub.name);
  return names;
}

// Flattens the names in order: an option with "-y" and "--yes" followed by one with "--json" gives
// three words.
std::vector<std::string> NamesOf(const std::vector<const OptionEntry*>& options) {
  std::vector<std::string> names;
  for (const OptionEntry* option : options) {
    names.insert(names.end(), option->names.begin(), option->names.end());
  }
  return names;
}

// A word in single quotes for a POSIX shell or zsh.
std::string ShellQuoted(const std::string& text) {
  // Nothing can be escaped inside single quotes here, so a quote closes the string, adds an
  // escaped quote and opens it again: it's becomes 'it'\''s'.
  std::string quoted = "'";
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// A word in single quotes for fish, which escapes within them.
std::string FishQuoted(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) {
    // The backslash needs escaping as well, or one standing before a quote or at the end of the
    // text would change how the closing quote is read. Here it's becomes 'it\'s'.
    if (c == '\'' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "'";
}

// "name:description" for zsh's _describe, whose separator a description must escape.
std::string Described(const std::string& name, const std::string& description) {
  // Only the description is escaped, so a name must hold no colon. "save" with "Save: to a file"
  // gives 'save:Save\: to a file'. The zsh walk finds a command by its name and the colon after
  // it, so the name has to come first.
  std::string escaped;
  for (const char c : description) {
    if (c == ':' || c == '\\') escaped += '\\';
    escaped += c;
  }
  return ShellQuoted(name + ':' + escaped);
}

// Callers put a single "# " before it, so the text may break the line only at its end.
constexpr char kWrittenBy[] =
    "Written by the build from the program's own command tree (kestova-completions): do not "
    "edit.\n";

// One case statement over `levels`, the pattern of each arm the level's path, its body what
// `arm` gives (nothing: no arm); `patterns` quotes for the shell.
using Arm = std::function<std::string(const Level&)>;
// For zsh each pattern gets an opening parenthesis too. A level "kestova offsets" whose body is
// "echo 'save'" becomes 'kestova offsets') echo 'save' ;; for bash. The shell function around it
// must take the path as its first argument.
std::string CaseOver(const std::vector<Level>& levels, const Arm& arm, const char* indent,
                     bool zsh) {
  std::ostringstream out;
  out << indent << "case $1 in\n";
  for (const Level& level : levels) {
    const std::string body = arm(level);
    // A level without an arm matches nothing in the shell, so the function leaves its answer
    // empty.
    if (body.empty()) continue;
    out << indent << "  " << (zsh ? "(" : "") << ShellQuoted(level.path) << ") " << body << " ;;\n";
  }
  out << indent << "esac\n";
  return out.str();
}

// The paths come back already quoted, ready to be joined into one case pattern.
std::vector<std::string> PathsWith(const std::vector<Level>& levels, Arguments arguments) {
  std::vector<std::string> paths;
  for (const Level& level : levels) {
    if (ArgumentsOf(*level.command) == arguments) paths.push_back(ShellQuoted(level.path));
  }
  return paths;
}

}  // namespace

namespace {

// The rest of the bash completion: the walk over the words typed and the completion of the last.
std::string BashWalk(const std::string& name) {
  // The name becomes part of shell function names and stands inside single quotes as it is, so it
  // must hold only characters fit for both.
  std::ostringstream out;
  // The command list is left unquoted so that the shell splits it at spaces, which means a command
  // name may not contain one. The quotes around $2 make the comparison literal instead of a
  // pattern match.
  out << "_" << name << "_is_command() {\n"
      << "  local command\n"
      << "  for command in $(_" << name << "_commands \"$1\"); do\n"
      << "    [[ $command == \"$2\" ]] && return 0\n"
      << "  done\n"
      << "  return 1\n"
      << "}\n\n";
  // With "=" as a word break, "--model=ab" arrives as three words: the first sets option, "="
  // leaves it set, and "ab" is completed as its value. Where "=" does not break words, the current
  // word is split instead: option is "--model", prefix "--model=" and cur "ab", and compgen -P
  // puts the prefix back on each word offered.
  out << "# Walks the words before the one completed: the command they name (and after help, the\n"
      << "# command help is asked for), and an option still waiting for its value. Where \"=\"\n"
      << "# breaks words, --option=value arrives as three: the option, \"=\" and the value.\n";
  // Two paths are kept. For "kestova help offsets" and then a new word, path stops at "kestova
  // help" while target grows to "kestova offsets"; path is then set to target, so the commands
  // below offsets are offered. A word that names no command leaves the path as it is, which lets
  // arguments pass by. The order of the endings matters: a waiting option's value comes first,
  // then options, and commands and files last. Files are held back once target has moved on, since
  // help's words name commands.
  out << "_" << name << "() {\n"
      << "  local cur=${COMP_WORDS[COMP_CWORD]} path=" << name << " target=" << name
      << " option='' word i prefix=''\n"
      << "  COMPREPLY=()\n"
      << "  for ((i = 1; i < COMP_CWORD; i++)); do\n"
      << "    word=${COMP_WORDS[i]}\n"
      << "    if [[ -n $option ]]; then\n"
      << "      [[ $word == = ]] || option=''\n"
      << "      continue\n"
      << "    fi\n"
      << "    case $word in\n"
      << "      -*=*) continue ;;\n"
      << "      -*)\n"
      << "        if _" << name << "_takes_value \"$word\"; then option=$word; fi\n"
      << "        continue\n"
      << "        ;;\n"
      << "    esac\n"
      << "    if [[ $path == '" << name << " help' ]]; then\n"
      << "      if _" << name
      << "_is_command \"$target\" \"$word\"; then target=\"$target $word\"; fi\n"
      << "    elif _" << name << "_is_command \"$path\" \"$word\"; then\n"
      << "      path=\"$path $word\"\n"
      << "    fi\n"
      << "  done\n"
      << "  [[ $cur == = ]] && cur=''\n"
      << "  if [[ -z $option && $cur == -*=* ]]; then\n"
      << "    option=${cur%%=*}\n"
      << "    prefix=\"$option=\"\n"
      << "    cur=${cur#*=}\n"
      << "  fi\n"
      << "  local words\n"
      << "  if [[ -n $option ]]; then\n"
      << "    words=$(_" << name << "_values \"$option\")\n"
      << "    if [[ $words == '<files>' ]]; then\n"
      << "      compopt -o filenames 2>/dev/null\n"
      << "      mapfile -t COMPREPLY < <(compgen -f -- \"$cur\")\n"
      << "    else\n"
      << "      mapfile -t COMPREPLY < <(compgen -P \"$prefix\" -W \"$words\" -- \"$cur\")\n"
      << "    fi\n"
      << "    return 0\n"
      << "  fi\n"
      << "  if [[ $cur == -* ]]; then\n"
      << "    mapfile -t COMPREPLY < <(compgen -W \"$(_" << name
      << "_options \"$path\")\" -- "
         "\"$cur\")\n"
      << "    return 0\n"
      << "  fi\n"
      << "  if [[ $path == '" << name << " help' ]]; then path=$target; fi\n"
      << "  mapfile -t COMPREPLY < <(compgen -W \"$(_" << name
      << "_commands \"$path\")\" -- "
         "\"$cur\")\n"
      << "  if [[ $(_" << name << "_arguments \"$path\") == files && $target == " << name
      << " ]]; then\n"
      << "    compopt -o filenames 2>/dev/null\n"
      << "    mapfile -t -O \"${#COMPREPLY[@]}\" COMPREPLY < <(compgen -f -- \"$cur\")\n"
      << "  fi\n"
      << "  return 0\n"
      << "}\n\n"
      << "complete -F _" << name << ' ' << name << '\n';
  return out.str();
}

// The rest of the zsh completion: the walk over the words typed and the completion of the last.
std::string ZshWalk(const std::string& name) {
  std::ostringstream out;
  // The local reply shadows the caller's, and _commands fills it through zsh's dynamic scope. The
  // (I) subscript gives the index of a matching entry or 0, and 0 makes the arithmetic test fail.
  out << "_" << name << "_is_command() {\n"
      << "  local -a reply\n"
      << "  _" << name << "_commands \"$1\"\n"
      << "  (( ${reply[(I)$2:*]} ))\n"
      << "}\n\n";
  // In zsh `words` counts from 1 and holds the program first, so the walk starts at 2 and stops
  // before CURRENT, the word being completed. The variable is cmdpath because `path` is zsh's own
  // array tied to PATH. A word with "=" stays whole, so the next word always ends a waiting
  // option, and compset sets the part up to "=" aside so that only the value is matched. The last
  // line calls the function because zsh runs the whole text when the completion is first loaded.
  out << "_" << name << "() {\n"
      << "  local cmdpath=" << name << " target=" << name << " option='' word i REPLY\n"
      << "  local -a reply\n"
      << "  for (( i = 2; i < CURRENT; i++ )); do\n"
      << "    word=${words[i]}\n"
      << "    if [[ -n $option ]]; then\n"
      << "      option=''\n"
      << "      continue\n"
      << "    fi\n"
      << "    case $word in\n"
      << "      (-*=*) continue ;;\n"
      << "      (-*) _" << name << "_takes_value \"$word\" && option=$word; continue ;;\n"
      << "    esac\n"
      << "    if [[ $cmdpath == '" << name << " help' ]]; then\n"
      << "      _" << name << "_is_command \"$target\" \"$word\" && target=\"$target $word\"\n"
      << "    elif _" << name << "_is_command \"$cmdpath\" \"$word\"; then\n"
      << "      cmdpath=\"$cmdpath $word\"\n"
      << "    fi\n"
      << "  done\n"
      << "  local cur=${words[CURRENT]}\n"
      << "  if [[ -z $option && $cur == -*=* ]]; then\n"
      << "    option=${cur%%=*}\n"
      << "    compset -P '*='\n"
      << "  fi\n"
      << "  if [[ -n $option ]]; then\n"
      << "    _" << name << "_values \"$option\"\n"
      << "    if [[ $REPLY == files ]]; then\n"
      << "      _files\n"
      << "    elif (( $#reply )); then\n"
      << "      compadd -a reply\n"
      << "    fi\n"
      << "    return\n"
      << "  fi\n"
      << "  if [[ $cur == -* ]]; then\n"
      << "    _" << name << "_options \"$cmdpath\"\n"
      << "    _describe -t options option reply\n"
      << "    return\n"
      << "  fi\n"
      << "  if [[ $cmdpath == '" << name << " help' ]]; then\n"
      << "    _" << name << "_commands \"$target\"\n"
      << "    (( $#reply )) && _describe -t commands command reply\n"
      << "    return\n"
      << "  fi\n"
      << "  _" << name << "_commands \"$cmdpath\"\n"
      << "  (( $#reply )) && _describe -t commands command reply\n"
      << "  _" << name << "_arguments \"$cmdpath\"\n"
      << "  [[ $REPLY == files ]] && _files\n"
      << "  return 0\n"
      << "}\n\n"
      << "_" << name << " \"$@\"\n";
  return out.str();
}

// The rest of the fish completion: the complete lines of the program's options, and of each
// command.
std::string FishCompleteLines(const CommandEntry& program, const std::vector<Level>& levels) {
  std::ostringstream out;
  const std::string name = program.name;
  // Turns file names off for the whole program; the -F on single lines below turns them on again
  // where a path is wanted.
  out << "# No file where none is asked for.\ncomplete -c " << name << " -f\n\n";
  // An empty condition leaves out -n, so the line holds wherever the cursor stands.
  auto option_line = [&name](const OptionEntry& option, const std::string& condition) {
    std::ostringstream line;
    line << "complete -c " << name;
    if (!condition.empty()) line << " -n " << FishQuoted(condition);
    for (const std::string& option_name : option.names) {
      // Fish wants the names without dashes: "--yes" becomes -l yes and "-y" becomes -s y. The
      // rfind from position 0 is a test for the prefix.
      line << (option_name.rfind("--", 0) == 0 ? " -l " + option_name.substr(2)
                                               : " -s " + option_name.substr(1));
    }
    // A path comes first: -r asks for a value and -F allows files. A fixed list gives -x with its
    // words, any other value -x alone, which asks for a value but offers none, and a flag gets
    // nothing.
    if (option.file) {
      line << " -r -F";
    } else if (!option.words.empty()) {
      line << " -x -a " << FishQuoted(Joined(option.words));
    } else if (!option.value.empty()) {
      line << " -x";
    }
    line << " -d " << FishQuoted(option.description) << '\n';
    return line.str();
  };
  out << "# The program's options, before or after any command.\n";
  for (const OptionEntry& option : program.options) out << option_line(option, "");
  for (const Level& level : levels) {
    // Quoted twice in the end: the path here, as an argument of the function, and the whole
    // condition again by FishQuoted when it is given to -n. For "kestova offsets" the script has
    // '__kestova_at \'kestova offsets\''.
    const std::string at = "__" + name + "_at " + ShellQuoted(level.path);
    out << "\n# " << level.path << '\n';
    for (const CommandEntry& sub : level.command->commands) {
      out << "complete -c " << name << " -n " << FishQuoted(at) << " -a " << FishQuoted(sub.name)
          << " -d " << FishQuoted(sub.description) << '\n';
    }
    // The program's own options are already written above without a condition, so writing them
    // here would repeat them.
    if (level.command != &program) {
      for (const OptionEntry& option : level.command->options) {
        if (!IsHelpOption(option)) out << option_line(option, at);
      }
    }
    if (ArgumentsOf(*level.command) == Arguments::kFiles) {
      out << "complete -c " << name << " -n " << FishQuoted(at) << " -F\n";
    }
    // help, then this command: what is below it.
    for (const CommandEntry& sub : level.command->commands) {
      // After "kestova help offsets" the walk gives "kestova help" and then "kestova offsets". The
      // condition with _at tests the first and this one the second, so the commands below offsets
      // are offered here.
      out << "complete -c " << name << " -n "
          << FishQuoted("__" + name + "_help_at " + ShellQuoted(level.path)) << " -a "
          << FishQuoted(sub.name) << " -d " << FishQuoted(sub.description) << '\n';
    }
  }
  return out.str();
}

}  // namespace

// The functions written first are what BashWalk calls by name, so their names and what they echo
// must stay in step with it.
std::string BashCompletion(const CommandEntry& program) {
  const std::vector<Level> levels = LevelsOf(program);
  const std::vector<const OptionEntry*> value_options = ValueOptions(levels);
  std::ostringstream out;
  out << "# bash completion for " << program.name << "(1).\n# " << kWrittenBy << '\n';
  out << "# _" << program.name << "_commands PATH: the commands below the command PATH.\n";
  out << "_" << program.name << "_commands() {\n"
      << CaseOver(
             levels,
             [](const Level& level) {
               const std::vector<std::string> names = CommandNames(*level.command);
               // No names means no arm, so a command with nothing below it echoes nothing and
               // every word after it counts as an argument.
               return names.empty() ? "" : "echo " + ShellQuoted(Joined(names));
             },
             "  ", false)
      << "}\n\n";
  out << "# _" << program.name
      << "_options PATH: the options of the command PATH, the program's among them.\n";
  out << "_" << program.name << "_options() {\n"
      << CaseOver(
             levels,
             [&program](const Level& level) {
               // One line of words parted by spaces, which compgen -W splits again.
               return "echo " + ShellQuoted(Joined(NamesOf(OptionsAt(level, program))));
             },
             "  ", false)
      << "}\n\n";
  out << "# _" << program.name
      << "_arguments PATH: what the arguments of the command PATH are: files, commands or "
         "nothing.\n";
  out << "_" << program.name << "_arguments() {\n  case $1 in\n";
  const std::vector<std::string> file_paths = PathsWith(levels, Arguments::kFiles);
  // Written only when there is a path, since an arm without a pattern is a syntax error in the
  // shell.
  if (!file_paths.empty()) out << "    " << Joined(file_paths, " | ") << ") echo files ;;\n";
  const std::vector<std::string> command_paths = PathsWith(levels, Arguments::kCommands);
  if (!command_paths.empty()) {
    out << "    " << Joined(command_paths, " | ") << ") echo commands ;;\n";
  }
  out << "  esac\n}\n\n";
  out << "# _" << program.name << "_takes_value OPTION: whether the option takes a value.\n";
  // The names stand unquoted as patterns, so they must hold nothing special to the shell, and the
  // tree must have at least one option that takes a value.
  out << "_" << program.name << "_takes_value() {\n  case $1 in\n    "
      << Joined(NamesOf(value_options), " | ") << ") return 0 ;;\n  esac\n  return 1\n}\n\n";
  out << "# _" << program.name
      << "_values OPTION: the words the option's value is one of; \"<files>\" for a path.\n";
  out << "_" << program.name << "_values() {\n  case $1 in\n";
  for (const OptionEntry* option : value_options) {
    // A path wins over a list of words. A value that is neither gets no arm: the walk then finds
    // an empty list and offers nothing, instead of going on to commands. The brackets keep the
    // marker apart from a real word "files".
    if (option->file) {
      out << "    " << Joined(option->names, " | ") << ") echo '<files>' ;;\n";
    } else if (!option->words.empty()) {
      out << "    " << Joined(option->names, " | ") << ") echo "
          << ShellQuoted(Joined(option->words)) << " ;;\n";
    }
  }
  out << "  esac\n}\n\n";
  const std::string name = program.name;
  out << BashWalk(name);
  return out.str();
}

// Where the bash functions echo their answers, these leave them in the array reply or in REPLY, so
// that descriptions with spaces stay whole. The walk declares both local, which keeps them out of
// the user's shell.
std::string ZshCompletion(const CommandEntry& program) {
  const std::vector<Level> levels = LevelsOf(program);
  const std::vector<const OptionEntry*> value_options = ValueOptions(levels);
  const std::string name = program.name;
  std::ostringstream out;
  // The #compdef tag has to be on the very first line, where zsh's compinit looks for it.
  out << "#compdef " << name << "\n# zsh completion for " << name << "(1).\n# " << kWrittenBy
      << '\n';
  out << "# _" << name << "_commands PATH: the commands below the command PATH, described.\n";
  // Emptied first, so that a path without an arm does not keep the answer of an earlier call.
  out << "_" << name << "_commands() {\n  reply=()\n"
      << CaseOver(
             levels,
             [](const Level& level) {
               std::vector<std::string> entries;
               for (const CommandEntry& sub : level.command->commands) {
                 entries.push_back(Described(sub.name, sub.description));
               }
               return entries.empty() ? "" : "reply=(" + Joined(entries) + ")";
             },
             "  ", true)
      << "}\n\n";
  out << "# _" << name << "_options PATH: the options of the command PATH, described.\n";
  out << "_" << name << "_options() {\n  reply=()\n"
      << CaseOver(
             levels,
             [&program](const Level& level) {
               std::vector<std::string> entries;
               for (const OptionEntry* option : OptionsAt(level, program)) {
                 // Each name gets an entry of its own with the same description, so "-y" and
                 // "--yes" are both offered.
                 for (const std::string& option_name : option->names) {
                   entries.push_back(Described(option_name, option->description));
                 }
               }
               return "reply=(" + Joined(entries) + ")";
             },
             "  ", true)
      << "}\n\n";
  out << "# _" << name << "_arguments PATH: what its arguments are, in REPLY.\n";
  out << "_" << name << "_arguments() {\n  REPLY=''\n  case $1 in\n";
  const std::vector<std::string> file_paths = PathsWith(levels, Arguments::kFiles);
  // Two paths share one arm: ('kestova a'|'kestova b') REPLY=files ;;
  if (!file_paths.empty()) out << "    (" << Joined(file_paths, "|") << ") REPLY=files ;;\n";
  out << "  esac\n}\n\n";
  out << "_" << name << "_takes_value() {\n  case $1 in\n    ("
      << Joined(NamesOf(value_options), "|") << ") return 0 ;;\n  esac\n  return 1\n}\n\n";
  out << "# _" << name << "_values OPTION: the words of its value, or REPLY=files for a path.\n";
  // Both are reset because the walk looks at REPLY first and then at the length of reply.
  out << "_" << name << "_values() {\n  reply=()\n  REPLY=''\n  case $1 in\n";
  for (const OptionEntry* option : value_options) {
    if (option->file) {
      out << "    (" << Joined(option->names, "|") << ") REPLY=files ;;\n";
    } else if (!option->words.empty()) {
      std::vector<std::string> words;
      // Quoted one by one, as each word becomes an element of the array; the bash script puts them
      // all in one string instead.
      for (const std::string& word : option->words) words.push_back(ShellQuoted(word));
      out << "    (" << Joined(option->names, "|") << ") reply=(" << Joined(words) << ") ;;\n";
    }
  }
  out << "  esac\n}\n\n";
  out << ZshWalk(name);
  return out.str();
}

// Fish has no single completing function here: each complete line carries a condition that runs
// the walk and compares its result with a path.
std::string FishCompletion(const CommandEntry& program) {
  const std::vector<Level> levels = LevelsOf(program);
  const std::vector<const OptionEntry*> value_options = ValueOptions(levels);
  const std::string name = program.name;
  std::ostringstream out;
  out << "# fish completion for " << name << "(1).\n# " << kWrittenBy << '\n';
  out << "function __" << name << "_commands --description 'The commands below a command'\n"
      << "    switch $argv[1]\n";
  for (const Level& level : levels) {
    const std::vector<std::string> names = CommandNames(*level.command);
    // Skipped because printf with no words would still print an empty line, which would count as a
    // command.
    if (names.empty()) continue;
    // One name on each line, since fish splits a command's output at line breaks and `contains`
    // needs the names apart.
    out << "        case " << FishQuoted(level.path) << "\n            printf '%s\\n' "
        << Joined(names) << '\n';
  }
  out << "    end\nend\n\n";
  // The tokens are those before the cursor, without the word being typed; the first is the program
  // and is dropped. An option that takes a value sets a flag that skips the next token, while
  // "--option=value" is one token and needs none. It prints two lines in a fixed order, path and
  // then target, which the conditions read as $walk[1] and $walk[2].
  out << "function __" << name
      << "_walk --description 'The command typed so far, then the one help names'\n"
      << "    set -l tokens (commandline -opc)\n"
      << "    set -e tokens[1]\n"
      << "    set -l path " << name << "\n"
      << "    set -l target " << name << "\n"
      << "    set -l option 0\n"
      << "    for token in $tokens\n"
      << "        if test $option = 1\n"
      << "            set option 0\n"
      << "            continue\n"
      << "        end\n"
      << "        switch $token\n"
      << "            case '-*=*'\n"
      << "                continue\n"
      << "            case '-*'\n"
      << "                if contains -- $token " << Joined(NamesOf(value_options)) << "\n"
      << "                    set option 1\n"
      << "                end\n"
      << "                continue\n"
      << "        end\n"
      << "        if test \"$path\" = '" << name << " help'\n"
      << "            if contains -- $token (__" << name << "_commands $target)\n"
      << "                set target \"$target $token\"\n"
      << "            end\n"
      << "        else if contains -- $token (__" << name << "_commands $path)\n"
      << "            set path \"$path $token\"\n"
      << "        end\n"
      << "    end\n"
      << "    echo $path\n"
      << "    echo $target\n"
      << "end\n\n";
  // Compares the whole path, not its beginning: once "kestova offsets save" is typed, the lines
  // for "kestova offsets" no longer hold and its commands are not offered again.
  out << "function __" << name
      << "_at --description 'Whether the command typed so far is this one'\n"
      << "    set -l walk (__" << name << "_walk)\n"
      << "    test \"$walk[1]\" = \"$argv[1]\"\n"
      << "end\n\n";
  out << "function __" << name
      << "_help_at --description 'Whether help is typed, asking for this command'\n"
      << "    set -l walk (__" << name << "_walk)\n"
      << "    test \"$walk[1]\" = '" << name << " help'; and test \"$walk[2]\" = \"$argv[1]\"\n"
      << "end\n\n";
  out << FishCompleteLines(program, levels);
  return out.str();
}

}  // namespace kestova
