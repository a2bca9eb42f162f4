#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "binding/CommandLineOptions.h"

namespace kestova {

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

// The grammar and help layout both programs share: -h and --help, help in two columns (options
// in the first 28, every line within 79), and the same grammar on every system ("/x" is a path,
// never an option).
void UseCommonGrammar(CLI::App& app);

// --virtual-loader (its model's word, in any case, into `options.virtual_model`), --robot-library,
// --trace,
// --virtual-fault, --direct-link and --port (into `options`); the first two exclude each other,
// --virtual-fault needs --virtual-loader, --direct-link excludes --robot-library and --port needs
// --direct-link. A fault that is not one is a validation error of the parse; the word "help"
// ends it with FaultListRequested. Their help says where `host` looks for the robot library.
// The words --virtual-loader and --virtual-fault take (a fault's word ends in "=" where it takes a
// value), for the shells' completions.
std::vector<std::string> VirtualModelWords();

// The loader models' prose names as a sentence lists them ("a, b or c"), the default model first;
// before a noun (`attributive`) with each blank made a hyphen; with `places`, only the models with
// that many robotic drive places.
std::string LoaderModelsInWords(bool attributive, std::uint32_t places = 0);
std::vector<std::string> VirtualFaultWords();

BindingOptions AddBindingOptions(CLI::App& app, CommandLineOptions& options,
                                 ProgramHost host = kThisHost);

}  // namespace kestova
