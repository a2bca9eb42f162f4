/*
 * Sets the toolkit's options aside, has CLI11 parse the rest into a CommandLineOptions, and turns
 * each way the parse can end into a CommandLineResult. ParseCommandLine and UsageText both build a
 * Parser, so the help is generated from the grammar that reads the arguments. A Parser fills the
 * options object it was given by reference, so that object is declared first and outlives it.
 */
#include "dialogs/CommandLine.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <memory>
#include <span>
#include <string_view>

#include "binding/BindingOptions.h"

namespace kestova {
namespace {

// Toolkit options that take a value, and those that do not. They are single-dash words, which the
// parser would read as bundles of short options: they are taken out before it runs.
constexpr std::array<std::string_view, 9> kToolkitOptionsWithValue = {
    "-platform",   "-platformpluginpath", "-platformtheme", "-plugin", "-style",
    "-stylesheet", "-qwindowgeometry",    "-qwindowtitle",  "-display"};
constexpr std::array<std::string_view, 2> kToolkitFlags = {"-reverse", "-widgetcount"};

bool Contains(std::span<const std::string_view> list, std::string_view item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

// The flag --version is bound to the member below by reference, so a Parser stays where it was
// built and the member means something only after a parse.
struct Parser {
  Parser(const std::string& program, CommandLineOptions& options, ProgramHost host = kThisHost)
      : app("Service tool for one " + LoaderModelsInWords(/*attributive=*/true) +
                " disc-publishing autoloader.",
            program) {
    UseCommonGrammar(app);
    app.add_flag("--version", version, "show the version and end");
    const BindingOptions added = AddBindingOptions(app, options, host);
    // A check returns an empty string to accept a value and the complaint to refuse it.
    added.robot_library->check(
        CLI::Validator([](std::string& value) { return value.empty() ? "needs a path" : ""; }, ""));
    added.trace->check(CLI::Validator(
        [](std::string& value) { return value.empty() ? "needs a file name" : ""; }, ""));
    // The Windows program draws its windows with the system's own controls: no toolkit there.
    app.footer(host == ProgramHost::kWindows
                   ? "--virtual-loader and --robot-library exclude each other, and so do\n"
                     "--direct-link and --robot-library; --port needs --direct-link. Options take\n"
                     "their value after a blank or after '='."
                   : "--virtual-loader and --robot-library exclude each other, and so do\n"
                     "--direct-link and --robot-library; --port needs --direct-link. Options take\n"
                     "their value after a blank or after '='. The toolkit's own options\n"
                     "(-platform NAME, -style NAME, ...) are passed on to it.");
  }

  CLI::App app;
  bool version = false;
};

}  // namespace

CommandLineResult ParseCommandLine(const std::vector<std::string>& arguments) {
  std::vector<std::string> ours;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (Contains(kToolkitOptionsWithValue, argument)) {
      // An empty value counts as missing: {"-style"} and {"-style", ""} both end with "-style
      // needs a value".
      if (i + 1 >= arguments.size() || arguments[i + 1].empty()) {
        return {std::nullopt, argument + " needs a value", {}};
      }
      ++i;  // for the toolkit
    } else if (!Contains(kToolkitFlags, argument)) {
      ours.push_back(argument);
    }
  }
  CommandLineOptions options;
  Parser parser("kestova-utilities", options);
  // CLI11 takes a vector's arguments from its back, so {"--port", "X"} goes in as {"X", "--port"}.
  std::vector<std::string> reversed(ours.rbegin(), ours.rend());
  try {
    parser.app.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    // CallForHelp derives from ParseError, so its handler must precede the general one, or --help
    // would be reported as an error.
    options.action = CommandLineOptions::Action::kHelp;
    return {options, {}, {}};
  } catch (const FaultListRequested& list) {
    options.action = CommandLineOptions::Action::kListFaults;
    return {options, {}, list.what()};
  } catch (const CLI::ParseError& error) {
    std::string text = error.what();
    std::replace(text.begin(), text.end(), '\n', ' ');
    return {std::nullopt, text + " (see --help)", {}};
  }
  // Reached only after a successful parse: --version beside a bad option gives the error.
  if (parser.version) options.action = CommandLineOptions::Action::kVersion;
  return {options, {}, {}};
}

std::string UsageText(const std::string& program, ProgramHost host) {
  CommandLineOptions options;
  Parser parser(program, options, host);
  return parser.app.help();
}

}  // namespace kestova
