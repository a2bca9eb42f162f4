#pragma once

#include <CLI/CLI.hpp>
#include <optional>
#include <string>

#include "sim/Faults.h"

namespace kestova {

// What a program is bound to (and, for the windowed program, what else its command line asks).
struct CommandLineOptions {
  enum class Action { kRun, kHelp, kVersion, kListFaults };
  enum class VirtualModel { k4200, kSe3 };

  Action action = Action::kRun;
  // Set: run on the virtual loader of that model instead of the platform.
  std::optional<VirtualModel> virtual_model;
  // Empty: the platform's default file name, next to the executable, then on the library path.
  std::string robot_library;
  // Empty: no trace.
  std::string trace_file;
  // The faults the virtual loader starts with.
  sim::Faults virtual_faults;
  // The virtual loader starts as from the factory, not as the last run left it.
  bool virtual_reset = false;
  // Set: no robot library is loaded; the loader is reached over its own USB link only.
  bool direct_link = false;
  // With the direct link: the one loader device to use (its device path, or on Linux its
  // /dev/usb/lpN node) where several are attached. Empty: the only one present.
  std::string port;
};

// The options that choose what a program is bound to, as both programs' parsers define them.
struct BindingOptions {
  CLI::Option* virtual_loader;
  CLI::Option* robot_library;
  CLI::Option* trace;
  CLI::Option* virtual_fault;
  CLI::Option* direct_link;
  CLI::Option* port;
};

// How a parse ends that asked for the list of the virtual loader's faults (--virtual-fault help):
// a success, as --help is, with the list for standard output as what().
class FaultListRequested : public CLI::Success {
 public:
  explicit FaultListRequested(std::string list)
      : CLI::Success("FaultListRequested", std::move(list), CLI::ExitCodes::Success) {}
};

// The system a program's help speaks of: where the robot library is looked for, and (for the
// windowed program) whether a toolkit takes options of its own. This build's by default; tests
// ask for either.
enum class ProgramHost { kWindows, kPosix };
#ifdef _WIN32
inline constexpr ProgramHost kThisHost = ProgramHost::kWindows;
#else
inline constexpr ProgramHost kThisHost = ProgramHost::kPosix;
#endif

// The grammar and help layout both programs share: -h and --help, help in 28 columns, and the
// same grammar on every system ("/x" is a path, never an option).
void UseCommonGrammar(CLI::App& app);

// --virtual-loader (its model word, in any case, into `virtual_model`), --robot-library, --trace,
// --virtual-fault, --direct-link and --port (into `options`); the first two exclude each other,
// --virtual-fault needs --virtual-loader, --direct-link excludes --robot-library and --port needs
// --direct-link. A fault that is not one is a validation error of the parse; the word "help"
// ends it with FaultListRequested. Their help says where `host` looks for the robot library.
BindingOptions AddBindingOptions(CLI::App& app, CommandLineOptions& options,
                                 std::string& virtual_model, ProgramHost host = kThisHost);

}  // namespace kestova
