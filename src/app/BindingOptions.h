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
};

// The grammar and help layout both programs share: -h and --help, help in 28 columns, and the
// same grammar on every system ("/x" is a path, never an option).
void UseCommonGrammar(CLI::App& app);

// --virtual-loader (its model word, in any case, into `virtual_model`), --robot-library and
// --trace (into `options`); the first two exclude each other.
BindingOptions AddBindingOptions(CLI::App& app, CommandLineOptions& options,
                                 std::string& virtual_model);

}  // namespace kestova
