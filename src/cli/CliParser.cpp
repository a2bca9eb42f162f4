#include "cli/CliParser.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <utility>

#include "binding/BindingOptions.h"
#include "cli/CliTexts.h"

#ifndef KESTOVA_VERSION
#define KESTOVA_VERSION "0.0.0"
#endif

namespace kestova {
namespace {

// The parser, filled into `options`. One definition serves parsing and --help.
struct Parser {
  explicit Parser(CliOptions& options) : app(cli_text::kDescription, cli_text::kProgram) {
    UseCommonGrammar(app);
    app.set_version_flag("--version", std::string(cli_text::kProgram) + ' ' + KESTOVA_VERSION,
                         "show the version and end");
    app.fallthrough();
    app.require_subcommand(1);
    const BindingOptions binding = AddBindingOptions(app, options.binding, virtual_model);
    // As the windowed program: an empty value names nothing.
    binding.robot_library->check(
        CLI::Validator([](std::string& value) { return value.empty() ? "needs a path" : ""; }, ""));
    binding.trace->check(CLI::Validator(
        [](std::string& value) { return value.empty() ? "needs a file name" : ""; }, ""));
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

    Add(app, "identify", "show the model, firmware and drives", Subcommand::kIdentify);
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
    drives = app.add_subcommand("drives", "the recorder drives in the loader");
    drives->require_subcommand(1);
    CLI::App* assign = Add(*drives, "assign", "tell the robot library where drives sit",
                           Subcommand::kDrivesAssign);
    assign
        ->add_option("DRIVE=PLACE", options.assignments,
                     "a drive letter and top, bottom or none\n(robotic or none on the SE-3)")
        ->required();
    CLI::App* status =
        Add(app, "status", "one look at the loader that moves nothing", Subcommand::kStatus);
    status->add_flag("--prometheus", options.prometheus, "the metrics in Prometheus' text format");
    Add(app, "report",
        "write a support report: one archive to send\nto whoever services the loader",
        Subcommand::kReport)
        ->add_option(
            "FILE", options.file,
            "the archive (default kestova-report-DATE-TIME.tar.gz\nin the current folder)");
    // The manual page is Linux's; on Windows the README.txt installed with the programs has the
    // examples.
    app.footer(std::string("Exit status: 0 done, 1 the loader or the robot library reported\n"
                           "a failure, 2 a usage error or a question not answered yes, 3 no\n"
                           "loader found, 130 stopped by an interrupt. ") +
               (kThisHost == ProgramHost::kWindows
                    ? "The README.txt that\ncame with the programs has examples."
                    : "See kestova(1) for\nexamples."));
  }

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

  // Where a word that names no command stands, and the commands it could have named.
  std::string UnknownCommandText() const {
    const CLI::App* level = &app;
    for (CLI::App* group : {offsets, drives}) {
      if (group->parsed()) level = group;
    }
    std::string names;
    for (const CLI::App* sub : level->get_subcommands({})) {
      names += (names.empty() ? "" : ", ") + sub->get_name();
    }
    // The first word left over is the one not understood.
    const std::vector<std::string> remaining = app.remaining(true);
    const auto word = std::find_if(remaining.begin(), remaining.end(), [](const std::string& w) {
      return !w.empty() && w.front() != '-';
    });
    if (word != remaining.end()) {
      if (level == &app) return "'" + *word + "' is not a command; the commands are " + names;
      return "'" + *word + "' is not a command of '" + level->get_name() + "'; its commands are " +
             names;
    }
    if (level == &app) return "a command is needed: " + names;
    return "'" + level->get_name() + "' needs a command: " + names;
  }

  CLI::App app;
  CLI::App* offsets = nullptr;
  CLI::App* drives = nullptr;
  std::string virtual_model;
  std::vector<std::pair<CLI::App*, Subcommand>> commands;
};

}  // namespace

ParseOutcome Parse(const std::vector<std::string>& arguments) {
  ParseOutcome outcome;
  CliOptions options;
  Parser parser(options);
  std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
  try {
    parser.app.parse(reversed);
  } catch (const CLI::CallForHelp&) {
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
    outcome.error = error.what();
    const bool command_missing =
        std::none_of(parser.commands.begin(), parser.commands.end(),
                     [](const auto& entry) { return entry.first->parsed(); });
    if (command_missing && error.get_name() == "RequiredError") {
      outcome.error = parser.UnknownCommandText();
    }
    return outcome;
  }
  // Two documents cannot share standard output: the metrics are Prometheus' text, not JSON.
  if (options.prometheus && options.json) {
    outcome.exit_status = cli_exit::kUsage;
    outcome.error = cli_text::kPrometheusExcludesJson;
    return outcome;
  }
  if (!parser.virtual_model.empty()) {
    options.binding.virtual_model = Lower(parser.virtual_model) == "se3"
                                        ? CommandLineOptions::VirtualModel::kSe3
                                        : CommandLineOptions::VirtualModel::k4200;
  }
  for (const auto& [sub, command] : parser.commands) {
    if (!sub->parsed()) continue;
    options.command = command;
    const CLI::App* group = sub->get_parent();
    options.command_name =
        group != &parser.app ? group->get_name() + ' ' + sub->get_name() : sub->get_name();
  }
  // The report takes the trace of the command before it, not its own.
  if (options.command == Subcommand::kReport) options.binding.remember_trace = false;
  outcome.options = options;
  return outcome;
}

}  // namespace kestova
