#include "binding/BindingOptions.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "sim/FaultSwitches.h"

namespace kestova {
namespace {

constexpr std::size_t kHelpColumn = 28;
// The widest line of help: a terminal of 80 columns shows it whole.
constexpr std::size_t kHelpWidth = 79;

// Each line of `text` longer than `width` broken at its last blank within it (a word longer than
// the width stays whole on a line of its own).
std::string Wrap(const std::string& text, std::size_t width) {
  std::string wrapped;
  std::istringstream lines(text);
  bool first = true;
  for (std::string line; std::getline(lines, line); first = false) {
    if (!first) wrapped += '\n';
    while (line.size() > width) {
      std::size_t cut = line.rfind(' ', width);
      if (cut == std::string::npos || cut == 0) cut = line.find(' ', width);
      if (cut == std::string::npos) break;
      wrapped += line.substr(0, cut) + '\n';
      line.erase(0, cut + 1);
    }
    wrapped += line;
  }
  return wrapped;
}

std::string Names(const std::set<CLI::Option*>& options) {
  std::vector<std::string> names;
  names.reserve(options.size());
  for (const CLI::Option* option : options) names.push_back(option->get_name());
  std::sort(names.begin(), names.end());
  std::string joined;
  for (const std::string& name : names) joined += (joined.empty() ? "" : ", ") + name;
  return joined;
}

// CLI11's layout with every entry inside its two columns: beside the option only the name of its
// value (the values it takes are the description's to tell), and what the option needs or
// excludes as the description's last line. Descriptions keep their own line breaks and are
// wrapped where a line would run past the terminal.
class HelpFormatter : public CLI::Formatter {
 public:
  std::string make_option(const CLI::Option* option, bool is_positional) const override {
    std::string entry = make_option_name(option, is_positional);
    if (is_positional) {
      if (option->get_expected_max() == CLI::detail::expected_max_vector_size) entry += " ...";
    } else {
      entry += make_option_opts(option);
    }
    std::ostringstream out;
    CLI::detail::format_help(out, entry, make_option_desc(option), get_column_width());
    return out.str();
  }

  std::string make_option_opts(const CLI::Option* option) const override {
    if (!option->get_option_text().empty()) return " " + option->get_option_text();
    if (option->get_type_size() == 0) return "";
    const std::string type = option->get_type_name();
    std::string opts = type.empty() ? "" : " " + type.substr(0, type.find(':'));
    if (option->get_expected_max() == CLI::detail::expected_max_vector_size) opts += " ...";
    return opts;
  }

  std::string make_option_desc(const CLI::Option* option) const override {
    std::string description = option->get_description();
    if (!option->get_needs().empty()) description += "\n(needs " + Names(option->get_needs()) + ")";
    if (!option->get_excludes().empty()) {
      description += "\n(not with " + Names(option->get_excludes()) + ")";
    }
    return Wrap(description, kHelpWidth - get_column_width());
  }
};

// Where a program looks for the robot library when none is named (see DefaultRobotLibraryPath and
// OpenDynamicLibrary).
std::string DefaultLibraryWords(ProgramHost host) {
  if (host == ProgramHost::kWindows) {
    return "RobotLib.dll beside the program,\nthen in the system folder";
  }
  return "libRobotLib.so next to the program,\nthen on the library path";
}

}  // namespace

void UseCommonGrammar(CLI::App& app) {
  app.formatter(std::make_shared<HelpFormatter>());
  app.get_formatter()->column_width(kHelpColumn);
  app.set_help_flag("-h,--help", "show this text and end");
  app.allow_windows_style_options(false);
}

std::vector<std::string> VirtualModelWords() {
  std::vector<std::string> words;
  for (const LoaderModel* model : OfferedModels()) words.emplace_back(model->virtual_key);
  return words;
}

std::string LoaderModelsInWords(bool attributive, std::uint32_t places) {
  std::vector<std::string> names;
  for (const LoaderModel* model : OfferedModels()) {
    if (places != 0 && model->robotic_places != places) continue;
    std::string name(model->prose_name);
    if (attributive) std::replace(name.begin(), name.end(), ' ', '-');
    names.push_back(name);
  }
  return InWords(names);
}

std::vector<std::string> VirtualFaultWords() {
  std::vector<std::string> words = sim::FaultWords();
  words.emplace_back(sim::kFaultListWord);
  return words;
}

BindingOptions AddBindingOptions(CLI::App& app, CommandLineOptions& options, ProgramHost host) {
  BindingOptions added{};
  // The check gives the model's word as the table writes it, whatever case it was typed in.
  added.virtual_loader =
      app.add_option_function<std::string>(
             "--virtual-loader",
             [&options](const std::string& word) { options.virtual_model = ModelOfWord(word); },
             "run on the virtual loader of MODEL,\n" + InWords(VirtualModelWords()) +
                 " (in any case)")
          ->check(CLI::IsMember(VirtualModelWords(), CLI::ignore_case))
          ->type_name("MODEL");
  added.robot_library =
      app.add_option("--robot-library", options.robot_library,
                     "the robot library to load (default:\n" + DefaultLibraryWords(host) + ")")
          ->type_name("PATH");
  added.virtual_loader->excludes(added.robot_library);
  added.robot_library->excludes(added.virtual_loader);
  added.trace = app.add_option("--trace", options.trace_file,
                               "write every frame, packet and library\ncall to FILE")
                    ->type_name("FILE");
  added.virtual_fault =
      app.add_option_function<std::vector<std::string>>(
             "--virtual-fault",
             [&options](const std::vector<std::string>& settings) {
               // The list first, whatever else is wrong: it is what the user lacked.
               for (const std::string& setting : settings) {
                 if (setting == sim::kFaultListWord) throw FaultListRequested(sim::FaultList());
               }
               for (const std::string& setting : settings) {
                 const std::string error = sim::SwitchFault(setting, &options.virtual_faults);
                 if (!error.empty()) throw CLI::ValidationError("--virtual-fault", error);
               }
             },
             "switch on a fault of the virtual\nloader, NAME or NAME=VALUE (again\nfor "
             "more); help lists them")
          ->type_name("NAME")
          ->allow_extra_args(false)
          ->needs(added.virtual_loader);
  app.add_flag("--virtual-loader-reset", options.virtual_reset,
               "start the virtual loader afresh, as\nfrom the factory, instead of as the\nlast run "
               "left it")
      ->needs(added.virtual_loader);
  added.direct_link =
      app.add_flag("--direct-link", options.direct_link,
                   "load no robot library: reach the\nloader over its own USB link only\n(no "
                   "drive configuration, no\nprinthead actions)");
  // Checked once the line is read rather than by excludes(): a second exclusion would list the
  // options in --robot-library's help in an order that changes from run to run.
  app.parse_complete_callback(
      [robot_library = added.robot_library, direct_link = added.direct_link] {
        if (direct_link->count() > 0 && robot_library->count() > 0) {
          throw CLI::ExcludesError("--direct-link", "--robot-library");
        }
      });
  added.port = app.add_option("--port", options.port,
                              "with --direct-link: the loader device\nto use where several are "
                              "attached")
                   ->type_name("PATH")
                   ->check(CLI::Validator(
                       [](std::string& value) { return value.empty() ? "needs a path" : ""; }, ""))
                   ->needs(added.direct_link);
  return added;
}

}  // namespace kestova
