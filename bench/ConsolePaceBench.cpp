// The console program's command line run as `kestova` runs it, with every pause it makes counted:
// prints on standard error how long the run took against the pauses the tool had to make, so that
// a command through a real driver (the USB rig runs a restore this way) shows what the transfers
// and everything else add. The arguments are kestova's; so are the exit status and the output.
#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "bench/CountingPauses.h"
#include "cli/KestovaCli.h"
#include "platform/Console.h"

int main(int argc, char** argv) {
  kestova::bench::CountingPauses pauses;
  kestova::CliConsole console{std::cin, std::cout, std::cerr, false, false, pauses};
  console.end_now = [](int status) { std::exit(status); };
  kestova::KestovaCli cli(console);
  const auto started = std::chrono::steady_clock::now();
  const int status = cli.Run(kestova::CommandLineArguments(argc, argv), argc > 0 ? argv[0] : "");
  const double wall_s =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  const double paused_s = std::chrono::duration<double>(pauses.TotalPaused()).count();
  std::fprintf(stderr, "pace: wall %.3f s, pauses %.3f s, wall / pauses %.4f\n", wall_s, paused_s,
               paused_s > 0 ? wall_s / paused_s : 0.0);
  return status;
}
