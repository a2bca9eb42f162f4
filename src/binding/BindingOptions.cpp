/*
 * Adds the options that choose a loader binding to a CLI11 parser the caller owns. Nothing is
 * parsed here: the parse later writes into the caller's CommandLineOptions and model string
 * through references taken now, so both must outlive it. Most conflicts are declared on the
 * options and one is tested in a callback; either way they surface as exceptions out of the parse.
 */
#include "binding/BindingOptions.h"

#include <memory>

#include "sim/FaultSwitches.h"

namespace kestova {

void UseCommonGrammar(CLI::App& app) {
  app.formatter(std::make_shared<CLI::Formatter>());
  app.get_formatter()->column_width(28);
  app.set_help_flag("-h,--help", "show this text and end");
  app.allow_windows_style_options(false);
}

namespace {

// Where a program looks for the robot library when none is named (see DefaultRobotLibraryPath and
// OpenDynamicLibrary).
std::string DefaultLibraryWords(ProgramHost host) {
  if (host == ProgramHost::kWindows) {
    return "RobotLib.dll beside the program,\nthen in the system folder";
  }
  return "libRobotLib.so next to the program,\nthen on the library path";
}

}  // namespace

BindingOptions AddBindingOptions(CLI::App& app, CommandLineOptions& options,
                                 std::string& virtual_model, ProgramHost host) {
  BindingOptions added{};
  // With ignore_case, IsMember also rewrites the word to the set's spelling, so SE3 reaches
  // virtual_model as se3.
  added.virtual_loader =
      app.add_option("--virtual-loader", virtual_model,
                     "run on the virtual loader of MODEL,\n4200 or se3 (in any case)")
          ->check(CLI::IsMember({"4200", "se3"}, CLI::ignore_case))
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
  // allow_extra_args(false) holds each --virtual-fault to one value, where a vector option would
  // otherwise go on taking the words after it. The function gets the values of all occurrences
  // together.
  added.virtual_fault =
      app.add_option_function<std::vector<std::string>>(
             "--virtual-fault",
             [&options](const std::vector<std::string>& settings) {
               // The list first, whatever else is wrong: it is what the user lacked.
               for (const std::string& setting : settings) {
                 if (setting == sim::kFaultListWord) throw FaultListRequested(sim::FaultList());
               }
               // Settings are applied in the order given, an empty error meaning success. The
               // first bad one ends the parse, after those before it were applied.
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
        // The option pointers are captured by value because `added` is gone by then, while the app
        // still owns the options. An app holds one parse-complete callback, so setting another
        // would drop this check.
        if (direct_link->count() > 0 && robot_library->count() > 0) {
          throw CLI::ExcludesError("--direct-link", "--robot-library");
        }
      });
  // An empty path is refused because an empty options.port already stands for no device chosen, so
  // it would pass for the option left out.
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
