#pragma once

#include <optional>
#include <string>

#include "sim/Faults.h"
#include "usb/LoaderModels.h"

// The options a program was started with, apart from the parser that reads them
// (binding/BindingOptions.h), so that what only holds them needs no parser's header.

namespace kestova {

// What a program is bound to (and, for the windowed program, what else its command line asks).
struct CommandLineOptions {
  enum class Action { kRun, kHelp, kVersion, kListFaults };

  Action action = Action::kRun;
  // Set: run on the virtual loader of that model instead of the platform.
  const LoaderModel* virtual_model = nullptr;
  // Empty: the platform's default file name, next to the executable, then on the library path.
  std::string robot_library;
  // Empty: no trace.
  std::string trace_file;
  // Where the trace goes is kept in the settings store, for the support report to take (which
  // keeps the last command's trace rather than its own).
  bool remember_trace = true;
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

// The system a program's help speaks of: where the robot library is looked for, and (for the
// windowed program) whether a toolkit takes options of its own. This build's by default; tests
// ask for either.
enum class ProgramHost { kWindows, kPosix };
#ifdef _WIN32
inline constexpr ProgramHost kThisHost = ProgramHost::kWindows;
#else
inline constexpr ProgramHost kThisHost = ProgramHost::kPosix;
#endif

}  // namespace kestova
