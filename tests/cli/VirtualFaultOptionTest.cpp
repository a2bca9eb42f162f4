// The virtual loader's faults reach the console program through the shared binding options.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "cli/KestovaCli.h"
#include "fixtures/IsolatedRegistry.h"
#include "fixtures/VirtualPauses.h"
#include "sim/FaultSwitches.h"

namespace kestova::testing {
namespace {

// Runs the console program in-process on string streams, so a test can check its exit code and
// both outputs. Run does not clear the streams, so a second run would append to the first one's
// text; each command line here gets its own Console.
struct Console {
  int Run(const std::vector<std::string>& arguments) {
    return KestovaCli(CliConsole{in, out, err, false, false, pauses}).Run(arguments, "");
  }
  IsolatedRegistry registry;  // the virtual loader remembers nothing of another run
  std::istringstream in;
  std::ostringstream out;
  std::ostringstream err;
  VirtualPauses pauses;
};

TEST(VirtualFaultOptionTest, HelpListsTheFaultsOnStandardOutputAndEnds) {
  Console console;
  // No command follows the fault, yet the run must end with kDone.
  EXPECT_EQ(console.Run({"--virtual-loader", "4200", "--virtual-fault", "help"}), cli_exit::kDone);
  EXPECT_EQ(console.out.str(), sim::FaultList());
  EXPECT_EQ(console.err.str(), "");
}

TEST(VirtualFaultOptionTest, AFaultShowsAsTheLoaderWouldShowIt) {
  Console empty_reads;
  // A fault need not fail the command: offsets show still ends with kDone here.
  EXPECT_EQ(empty_reads.Run({"--virtual-loader", "4200", "--virtual-fault", "empty-reads=1",
                             "offsets", "show"}),
            cli_exit::kDone)
      << empty_reads.err.str();

  Console unplugged;
  // The same command as above, so only the fault accounts for kNoLoader.
  EXPECT_EQ(unplugged.Run(
                {"--virtual-loader", "4200", "--virtual-fault", "unplugged", "offsets", "show"}),
            cli_exit::kNoLoader);
  EXPECT_NE(unplugged.err.str().find("Failed to find any robots"), std::string::npos)
      << unplugged.err.str();

  Console misspelt;
  // The missing "g" is deliberate; spelt correctly, the name would be accepted as in the case
  // above.
  EXPECT_EQ(misspelt.Run({"--virtual-loader", "4200", "--virtual-fault", "unpluged", "identify"}),
            cli_exit::kUsage);
  EXPECT_NE(misspelt.err.str().find("unknown fault 'unpluged'"), std::string::npos);
}

}  // namespace
}  // namespace kestova::testing
