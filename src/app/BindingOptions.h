#pragma once

#include <CLI/CLI.hpp>
#include <string>

#include "app/CommandLine.h"

namespace kestova {

// The options that choose what a program is bound to, as both programs' parsers define them.
struct BindingOptions {
  CLI::Option* virtual_loader;
  CLI::Option* robot_library;
  CLI::Option* trace;
  CLI::Option* virtual_fault;
};

// How a parse ends that asked for the list of the virtual loader's faults (--virtual-fault help):
// a success, as --help is, with the list for standard output as what().
class FaultListRequested : public CLI::Success {
 public:
  explicit FaultListRequested(std::string list)
      : CLI::Success("FaultListRequested", std::move(list), CLI::ExitCodes::Success) {}
};

// The grammar and help layout both programs share: -h and --help, help in 28 columns, and the
// same grammar on every system ("/x" is a path, never an option).
void UseCommonGrammar(CLI::App& app);

// --virtual-loader (its model word, in any case, into `virtual_model`), --robot-library, --trace
// and --virtual-fault (into `options`); the first two exclude each other, and --virtual-fault needs
// --virtual-loader. A fault that is not one is a validation error of the parse; the word "help"
// ends it with FaultListRequested.
BindingOptions AddBindingOptions(CLI::App& app, CommandLineOptions& options,
                                 std::string& virtual_model);

}  // namespace kestova
