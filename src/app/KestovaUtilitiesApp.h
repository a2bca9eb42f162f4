#pragma once

namespace kestova {

// The application object: reads the options, binds the platform or the virtual loader, and runs
// the main window. Returns the process's exit code.
class KestovaUtilitiesApp {
 public:
  static int Run(int argc, char** argv);
};

}  // namespace kestova
