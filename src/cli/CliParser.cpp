/*
 * Turns the command line into the options of one command to run, or into the text and exit status
 * that end the program. A Parser builds the whole CLI11 grammar in its constructor and binds it to
 * a CliOptions, which the parse then fills. Parse runs that grammar, maps CLI11's exceptions to an
 * outcome, and finds the command by walking down the subcommands marked as parsed.
 * ProgramCommandTree builds the same grammar without parsing and copies it into plain entries.
 * Options and settings of the program must be in place before the commands are added, and the
 * footers come last.
 */
#include "cli/CliParser.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <map>
#include <sstream>
#include <utility>
#include <vector>

#include "binding/BindingOptions.h"
#include "cli/CliTexts.h"
#include "cli/UsageErrorText.h"

#ifndef KESTOVA_VERSION
#define KESTOVA_VERSION "0.0.0"
#endif

namespace kestova {
namespace {

// Descriptions carry line breaks placed for the help's columns; an entry of the command tree needs
// them as blanks, so "drives in the loader\n(alone: list them)" becomes one line.
std::string OneLine(std::string text) {
  std::replace(text.begin(), text.end(), '\n', ' ');
  return text;
}

// The parser, filled into `options`. One definition serves parsing, --help, help COMMAND and the
// command tree the shells' completions are written from.
struct Parser {
  // CLI11 keeps references to the fields of `options` and writes them during the parse, so
  // `options` must outlive the parser. The failure message captures `this`, so a Parser must also
  // stay where it was built.
  explicit Parser(CliOptions& options)
      : app(cli_text::kDescription + LoaderModelsInWords(/*attributive=*/true) +
                cli_text::kDescriptionEnd,
            cli_text::kProgram) {
    // The order matters: CLI11 copies settings such as fallthrough and the formatter to a
    // subcommand when it is created, and SetFooters walks the finished commands and reads the
    // program's options.
    AddProgramOptions(options);
    AddCommands(options);
    SetFooters();
    app.failure_message([this](const CLI::App*, const CLI::Error& error) {
      return UsageErrorText(error, CommandTyped(), arguments) + "\n";
    });
  }

  // The options every command takes, before or after it.
  void AddProgramOptions(CliOptions& options) {
    UseCommonGrammar(app);
    app.set_version_flag("-V,--version", std::string(cli_text::kProgram) + ' ' + KESTOVA_VERSION,
                         "show the version and end");
    // Hands an option that a command does not know up to the program, so "kestova status --json"
    // works as "kestova --json status" does.
    app.fallthrough();
    // Without a command CLI11 raises RequiredError, which Parse replaces with a text that lists
    // the commands.
    app.require_subcommand(1);
    const BindingOptions binding = AddBindingOptions(app, options.binding);
    // As the windowed program: an empty value names nothing.
    binding.robot_library->check(
        CLI::Validator([](std::string& value) { return value.empty() ? "needs a path" : ""; }, ""));
    binding.trace->check(CLI::Validator(
        [](std::string& value) { return value.empty() ? "needs a file name" : ""; }, ""));
    // The words of their values, for the completions.
    words[binding.virtual_loader] = VirtualModelWords();
    words[binding.virtual_fault] = VirtualFaultWords();
    app.add_flag("--json", options.json, "report as one JSON document on\nstandard output");
    app.add_flag("-y,--yes", options.yes, "answer yes to every question");
    app.add_flag(
        "--job", options.job,
        "a scheduled job: when another program\nholds the loader, skip this run (status 0)");
    // Taken before or after the command, status's among them.
    app.add_option("--time-limit", options.time_limit_s,
                   "give up (status 1) when a robot-library\ncall has not answered in SECONDS; "
                   "by\ndefault status after 20 s, and with --job\nor no terminal every "
                   "command after 20 s\n(align, clean 45 s; firmware 60 s)")
        ->option_text("SECONDS")
        ->check(CLI::Range(1, 3600));
  }

  void AddCommands(CliOptions& options) {
    Add(app, "identify", "show the model, firmware and drives", Subcommand::kIdentify);
    // A group cannot run by itself, so it is not recorded in `commands`. "kestova offsets" alone
    // therefore counts as a missing command and is answered with the group's own commands.
    offsets = app.add_subcommand("offsets", "the picker's position offsets");
    offsets->require_subcommand(1);
    Add(*offsets, "show", "show every position with its offset", Subcommand::kOffsetsShow);
    AddWithFile(*offsets, "save", "save every offset to FILE (JSON)", Subcommand::kOffsetsSave,
                options);
    AddWithFile(*offsets, "restore", "write the offsets saved in FILE back",
                Subcommand::kOffsetsRestore, options);
    Add(*offsets, "factory", "restore the factory offsets", Subcommand::kOffsetsFactory);
    Add(app, "align", "align the printhead", Subcommand::kAlign);
    Add(app, "clean", "clean the printhead", Subcommand::kClean);
    Add(app, "calibrate-height", "calibrate the disc height", Subcommand::kCalibrateHeight);
    AddWithFile(app, "firmware", "send the firmware FILE to the loader", Subcommand::kFirmware,
                options);
    // Alone, the drives as the robot library lists them.
    drives = Add(app, "drives", "the recorder drives in the loader\n(alone: list them)",
                 Subcommand::kDrivesShow);
    // Zero lets "drives" run alone, which is why it is also recorded as a command, unlike
    // "offsets".
    drives->require_subcommand(0, 1);
    CLI::App* assign = Add(*drives, "assign", "tell the robot library where drives sit",
                           Subcommand::kDrivesAssign);
    assign
        ->add_option("DRIVE=PLACE", options.assignments,
                     "a drive letter and top, bottom or none\n(robotic or none on the " +
                         LoaderModelsInWords(/*attributive=*/false, /*places=*/1) + ")")
        ->required();
    CLI::App* status =
        Add(app, "status", "one look at the loader that moves nothing", Subcommand::kStatus);
    status->add_flag("--prometheus", options.prometheus, "the metrics in Prometheus' text format");
    // FILE is optional here, so AddWithFile, which makes it required, does not fit.
    Add(app, "report",
        "write a support report: one archive to send\nto whoever services the loader",
        Subcommand::kReport)
        ->add_option("FILE", options.file,
                     std::string("the archive (default kestova-report-DATE-TIME") +
                         (kThisHost == ProgramHost::kWindows ? ".zip" : ".tar.gz") +
                         "\nin the current folder)");
    // Left out of `commands`, as it has no Subcommand value: Parse asks for it by this pointer.
    // Its words are only collected here; Help checks them against the command tree.
    help = app.add_subcommand("help", "show the help of COMMAND, or the\nprogram's without one");
    help->add_option("COMMAND", help_words, "a command, as 'status' or 'offsets save'");
  }

  void SetFooters() {
    // The manual page is Linux's; on Windows the README.txt installed with the programs has the
    // examples.
    const std::string exit_status =
        std::string(
            "Exit status: 0 done, 1 the loader or the robot library reported\n"
            "a failure, 2 a usage error or a question not answered yes, 3 no\n"
            "loader found, 130 stopped by an interrupt, 143 ended by SIGTERM.\n") +
        (kThisHost == ProgramHost::kWindows
             ? "The README.txt that came with the programs has examples."
             : "See kestova(1) for examples.");
    app.footer(exit_status);
    // Every command's help lists the options that go before or after any command, as git's do.
    const std::string footer = GlobalOptionsText() + "\n" + exit_status;
    // The commands exist already, so the footer set on the program no longer reaches them by
    // inheritance.
    for (CLI::App* sub : AllCommands()) sub->footer(footer);
  }

  // The parent owns the new subcommand; the pointer kept in `commands` is valid as long as `app`
  // is. A command added without this method would parse but never be found as the one to run.
  CLI::App* Add(CLI::App& parent, const char* name, const char* description, Subcommand command) {
    CLI::App* sub = parent.add_subcommand(name, description);
    commands.emplace_back(sub, command);
    return sub;
  }
  void AddWithFile(CLI::App& parent, const char* name, const char* description, Subcommand command,
                   CliOptions& options) {
    Add(parent, name, description, command)
        ->add_option("FILE", options.file, "the file")
        ->required();
  }

  // Every command below the program, depth first.
  std::vector<CLI::App*> AllCommands() {
    std::vector<CLI::App*> all;
    std::vector<CLI::App*> open = app.get_subcommands({});
    while (!open.empty()) {
      CLI::App* next = open.front();
      open.erase(open.begin());
      all.push_back(next);
      const std::vector<CLI::App*> below = next->get_subcommands({});
      // Putting the children in front makes the walk depth first: with offsets and align waiting,
      // taking offsets leaves show, save, restore, factory, align. Appending them would give
      // breadth first.
      open.insert(open.begin(), below.begin(), below.end());
    }
    return all;
  }

  // The program's own options, which every command takes, as a section of a command's help.
  std::string GlobalOptionsText() const {
    // The help flag is left out because CLI11 gives each subcommand one of its own, which its help
    // lists already.
    const std::vector<const CLI::Option*> global = app.get_options(
        [this](const CLI::Option* o) { return o != app.get_help_ptr() && !o->get_positional(); });
    // The common grammar's formatter lays the options out as in the program's own help.
    const auto formatter = std::dynamic_pointer_cast<CLI::Formatter>(app.get_formatter());
    // make_group belongs to CLI::Formatter, not to its base class; with another kind of formatter
    // the section is left empty.
    if (formatter == nullptr) return {};
    const std::string text =
        formatter->make_group("Options of every command (before or after it)", false, global);
    // Drops the blank line that starts a group. The group's title guarantees a character other
    // than a line break; without one, substr would throw.
    return text.substr(text.find_first_not_of('\n'));
  }

  // The deepest command the parse has reached.
  const CLI::App* Reached() const {
    const CLI::App* level = &app;
    for (bool deeper = true; deeper;) {
      deeper = false;
      // The empty filter returns every defined subcommand, while the call without an argument
      // returns just the parsed ones. For "offsets save x" the walk goes from the program to
      // offsets, then to save; with nothing parsed it stays at the program.
      for (const CLI::App* sub : level->get_subcommands({})) {
        if (sub->parsed()) {
          level = sub;
          deeper = true;
          break;
        }
      }
    }
    return level;
  }

  // The runnable command the parse has reached, if any.
  std::optional<Subcommand> CommandReached() const {
    const CLI::App* reached = Reached();
    for (const auto& [sub, command] : commands) {
      if (sub == reached) return command;
    }
    return std::nullopt;
  }

  // The command as typed so far: "kestova offsets save".
  std::string CommandTyped() const {
    // Hides the member `words` in this method. The names are gathered from the deepest command
    // upwards, so each goes in front; options and values are not part of the result.
    std::vector<std::string> words;
    for (const CLI::App* level = Reached(); level != nullptr; level = level->get_parent()) {
      words.insert(words.begin(), level->get_name());
    }
    std::string typed;
    for (const std::string& word : words) {
      if (!typed.empty()) typed += ' ';
      typed += word;
    }
    return typed;
  }

  static std::string CommandNames(const CLI::App& level) {
    std::string names;
    for (const CLI::App* sub : level.get_subcommands({})) {
      names += (names.empty() ? "" : ", ") + sub->get_name();
    }
    return names;
  }

  // Where a word that names no command stands, and the commands it could have named.
  std::string UnknownCommandText() const {
    const CLI::App* level = Reached();
    // remaining(true) also collects what the subcommands left over. Words starting with '-' are
    // passed over as options: "kestova offsets sav" names 'sav' and lists show, save, restore,
    // factory.
    const std::string names = CommandNames(*level);
    // The first word left over is the one not understood.
    const std::vector<std::string> remaining = app.remaining(true);
    const auto word = std::find_if(remaining.begin(), remaining.end(), [](const std::string& w) {
      return !w.empty() && w.front() != '-';
    });
    if (word != remaining.end()) return NotACommandText(*level, *word);
    if (level == &app) return "a command is needed: " + names;
    return "'" + level->get_name() + "' needs a command: " + names;
  }

  std::string NotACommandText(const CLI::App& level, const std::string& word) const {
    const std::string names = CommandNames(level);
    if (&level == &app) return "'" + word + "' is not a command; the commands are " + names;
    return "'" + word + "' is not a command of '" + level.get_name() + "'; its commands are " +
           names;
  }

  // help COMMAND: the command's help, or the usage error of a word that names none.
  ParseOutcome Help() const {
    // Follows the words by name, as the commands asked about were not parsed. "help offsets sav"
    // fails with "kestova offsets" as the typed part, so the usage hint points to the last level
    // understood. Without words the level stays the program.
    ParseOutcome outcome;
    const CLI::App* level = &app;
    std::string typed = app.get_name();
    for (const std::string& word : help_words) {
      const std::vector<const CLI::App*> found =
          level->get_subcommands([&word](const CLI::App* sub) { return sub->get_name() == word; });
      if (found.empty()) {
        outcome.exit_status = cli_exit::kUsage;
        outcome.command_typed = typed;
        outcome.error = NotACommandText(*level, word);
        return outcome;
      }
      level = found.front();
      typed += ' ' + word;
    }
    // The formatter is called directly because app.help() passes on to the parsed subcommand,
    // which is "help" itself here. Passing `typed` gives the usage line the full path instead of
    // the last name alone.
    outcome.output = level->get_formatter()->make_help(level, typed, CLI::AppFormatMode::Normal);
    return outcome;
  }

  OptionEntry EntryOf(const CLI::Option* option) const {
    OptionEntry entry;
    for (const std::string& name : option->get_snames()) entry.names.push_back("-" + name);
    for (const std::string& name : option->get_lnames()) entry.names.push_back("--" + name);
    // A type size of 0 marks a flag, which takes no value. Otherwise the option's own text wins; a
    // type name such as "TEXT:FILE", with a validator's name after the colon, is cut to "TEXT". A
    // positional shows its name instead of either.
    if (option->get_type_size() != 0) {
      entry.value = option->get_option_text().empty()
                        ? option->get_type_name().substr(0, option->get_type_name().find(':'))
                        : option->get_option_text();
      if (option->get_positional()) entry.value = option->get_name();
    }
    // Only the placeholder's word decides this, so renaming a FILE or PATH placeholder changes
    // what the entry says about files.
    entry.file = entry.value == "FILE" || entry.value == "PATH";
    if (const auto known = words.find(option); known != words.end()) entry.words = known->second;
    entry.description = OneLine(option->get_description());
    return entry;
  }

  // Recurses through all levels and copies the texts, so the result does not depend on the
  // parser's lifetime. The last initializer is true for the help command alone.
  CommandEntry Tree(const CLI::App& level) const {
    CommandEntry entry{level.get_name(), OneLine(level.get_description()), {}, {}, {},
                       &level == help};
    for (const CLI::Option* option : level.get_options({})) {
      (option->get_positional() ? entry.positionals : entry.options).push_back(EntryOf(option));
    }
    for (const CLI::App* sub : level.get_subcommands({})) entry.commands.push_back(Tree(*sub));
    return entry;
  }

  // Owns every subcommand and option that the pointers below refer to.
  CLI::App app;
  CLI::App* offsets = nullptr;
  CLI::App* drives = nullptr;
  CLI::App* help = nullptr;
  std::vector<std::string> help_words;
  std::vector<std::pair<CLI::App*, Subcommand>> commands;
  std::map<const CLI::Option*, std::vector<std::string>> words;
  // The command line being parsed, for the usage errors.
  std::vector<std::string> arguments;
};

}  // namespace

ParseOutcome Parse(const std::vector<std::string>& arguments) {
  ParseOutcome outcome;
  // Declared before the parser, which writes into it, so that it is destroyed after it.
  CliOptions options;
  Parser parser(options);
  parser.arguments = arguments;
  // CLI11 takes a vector of arguments last first: "offsets save f" is passed as f, save, offsets.
  std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
  try {
    // The requests for help and version derive from CLI::ParseError, so their handlers must stand
    // before its own; after it they would end as usage errors. They leave the exit status at its
    // default, kDone.
    parser.app.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    // With a command parsed, help() gives that command's help, so "kestova status --help" shows
    // status's.
    outcome.output = parser.app.help();
    return outcome;
  } catch (const CLI::CallForAllHelp&) {
    outcome.output = parser.app.help("", CLI::AppFormatMode::All);
    return outcome;
  } catch (const CLI::CallForVersion&) {
    outcome.output = parser.app.version() + "\n";
    return outcome;
  } catch (const FaultListRequested& list) {
    outcome.output = list.what();
    return outcome;
  } catch (const CLI::ParseError& error) {
    outcome.exit_status = cli_exit::kUsage;
    outcome.command_typed = parser.CommandTyped();
    outcome.command_reached = parser.CommandReached();
    // RequiredError also stands for a missing argument. In "kestova offsets save" save was parsed,
    // so the missing FILE goes on to the failure message below; in "kestova offsets" no runnable
    // command was, and the commands are listed.
    const bool command_missing =
        std::none_of(parser.commands.begin(), parser.commands.end(),
                     [](const auto& entry) { return entry.first->parsed(); }) &&
        !parser.help->parsed();
    if (command_missing && error.get_name() == "RequiredError") {
      outcome.error = parser.UnknownCommandText();
      return outcome;
    }
    // The parser's own texts, reworded by the failure message it was given.
    std::ostringstream ignored;
    std::ostringstream text;
    // exit() only writes the message here and does not end the process; its return value is
    // dropped, as the status is set above.
    parser.app.exit(error, ignored, text);
    outcome.error = text.str();
    while (!outcome.error.empty() && outcome.error.back() == '\n') outcome.error.pop_back();
    return outcome;
  }
  if (parser.help->parsed()) return parser.Help();
  // Two documents cannot share standard output: the metrics are Prometheus' text, not JSON.
  if (options.prometheus && options.json) {
    outcome.exit_status = cli_exit::kUsage;
    outcome.command_typed = parser.CommandTyped();
    outcome.command_reached = parser.CommandReached();
    outcome.error = cli_text::kPrometheusExcludesJson;
    return outcome;
  }
  // The deepest command reached is the one to run ("drives" alone, or "drives assign").
  const CLI::App* reached = parser.Reached();
  for (const auto& [sub, command] : parser.commands) {
    if (sub != reached) continue;
    options.command = command;
    // A command within a group is named with it, "offsets save"; one directly below the program by
    // its name alone, "status".
    const CLI::App* group = sub->get_parent();
    options.command_name =
        group != &parser.app ? group->get_name() + ' ' + sub->get_name() : sub->get_name();
  }
  // The report takes the trace of the command before it, not its own.
  if (options.command == Subcommand::kReport) options.binding.remember_trace = false;
  // Copies the options, so changes to them must come before this line. Only this path fills
  // outcome.options; the earlier returns leave it empty.
  outcome.options = options;
  return outcome;
}

// Nothing is parsed here; the options exist only because the grammar must be bound to some.
CommandEntry ProgramCommandTree() {
  CliOptions options;
  const Parser parser(options);
  return parser.Tree(parser.app);
}

}  // namespace kestova
