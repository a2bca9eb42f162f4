/*
 * Reads the arguments once from left to right into a set of options and stops at the first one it
 * cannot accept, returning a one-line error and no options. Toolkit arguments are recognised only
 * so that they are not refused as unknown; nothing of them is kept in the result. Conflicts
 * between options are checked after the loop, so the order on the command line does not matter
 * there.
 */
#include "app/CommandLine.h"

#include <algorithm>
#include <array>
#include <span>
#include <string_view>

namespace kestova {
namespace {

// Toolkit options that take a value, and those that do not.
constexpr std::array<std::string_view, 9> kToolkitOptionsWithValue = {
    "-platform",   "-platformpluginpath", "-platformtheme", "-plugin", "-style",
    "-stylesheet", "-qwindowgeometry",    "-qwindowtitle",  "-display"};
constexpr std::array<std::string_view, 2> kToolkitFlags = {"-reverse", "-widgetcount"};

bool Contains(std::span<const std::string_view> list, std::string_view item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

}  // namespace

CommandLineResult ParseCommandLine(const std::vector<std::string>& arguments) {
  CommandLineOptions options;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // Takes the next argument as the value and moves i past it, so that the loop does not read it
    // as an option. A missing or empty value fails and leaves i alone. A leading dash is no
    // obstacle: "--trace --help" names the trace file "--help" and shows no help.
    auto value = [&](std::string* out) {
      if (i + 1 >= arguments.size() || arguments[i + 1].empty()) return false;
      *out = arguments[++i];
      return true;
    };
    std::string text;
    if (argument == "--help" || argument == "-h") {
      // The loop goes on, so a later unknown option still ends in an error, and the last of --help
      // and --version wins.
      options.action = CommandLineOptions::Action::kHelp;
    } else if (argument == "--version") {
      options.action = CommandLineOptions::Action::kVersion;
    } else if (argument == "--virtual-loader") {
      if (!value(&text)) return {std::nullopt, "--virtual-loader needs a model: 4200 or se3"};
      if (text == "4200") {
        options.virtual_model = CommandLineOptions::VirtualModel::k4200;
      } else if (text == "se3") {
        options.virtual_model = CommandLineOptions::VirtualModel::kSe3;
      } else {
        return {std::nullopt, "unknown virtual loader model '" + text + "' (use 4200 or se3)"};
      }
    } else if (argument == "--robot-library") {
      if (!value(&options.robot_library)) return {std::nullopt, "--robot-library needs a path"};
    } else if (argument == "--trace") {
      if (!value(&options.trace_file)) return {std::nullopt, "--trace needs a file name"};
    } else if (Contains(kToolkitOptionsWithValue, argument)) {
      // The value is dropped, but it must be stepped over: in "-style fusion", "fusion" would
      // otherwise be refused as an unknown option.
      if (!value(&text)) return {std::nullopt, argument + " needs a value"};
    } else if (Contains(kToolkitFlags, argument)) {
      // For the toolkit.
    } else {
      return {std::nullopt, "unknown option '" + argument + "' (see --help)"};
    }
  }
  // An empty path can only mean that --robot-library was not given, as an empty value is refused
  // above.
  if (options.virtual_model && !options.robot_library.empty()) {
    return {std::nullopt, "--robot-library and --virtual-loader exclude each other"};
  }
  return {options, {}};
}

std::string UsageText(const std::string& program) {
  return "Usage: " + program +
         " [options]\n"
         "Service tool for one 4200-series or SE-3 disc-publishing autoloader.\n"
         "\n"
         "  --virtual-loader 4200|se3  run on the virtual loader of that model\n"
         "  --robot-library PATH       the robot library to load (default: the platform's\n"
         "                             file name next to the program, then on the library path)\n"
         "  --trace FILE               write every frame, packet and library call to FILE\n"
         "  --help                     show this text\n"
         "  --version                  show the version\n";
}

}  // namespace kestova
