// The fault switches by name, as the command line gives them, and the library call that hangs.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "fixtures/VirtualPauses.h"
#include "sim/FaultSwitches.h"
#include "sim/LoaderErrors.h"
#include "sim/VirtualLoader.h"
#include "sim/VirtualRobotLibrary.h"

namespace kestova::sim {
namespace {

// Checks how a setting such as empty-reads=3 becomes a change to a Faults struct, and how one
// library call can be made to hang. SwitchFault answers an empty string when it accepts a setting
// and the reason when it refuses, so the switch tests compare both the answer and the struct. The
// hang tests use a second thread: it enters the named call, the test thread waits until it is held
// there, and then frees it by a release or by destroying the loader. The join comes after that,
// because the caller cannot return before.
TEST(FaultSwitchTest, EachNameSetsItsOwnSwitchAndNothingElse) {
  const struct {
    const char* setting;
    // Run on a default Faults to build the expected state. The library-hang rows give a function
    // without its prefix, in full and in lower case; all three must store the full name in its
    // proper case.
    std::function<void(Faults&)> expect;
  } cases[] = {
      {"unplugged", [](Faults& f) { f.unplugged = true; }},
      {"held-by-other", [](Faults& f) { f.held_by_other = true; }},
      {"silent", [](Faults& f) { f.silent = true; }},
      {"empty-reads=3", [](Faults& f) { f.empty_reads = 3; }},
      {"short-reads", [](Faults& f) { f.short_reads = true; }},
      {"corrupt-start", [](Faults& f) { f.corrupt_start = true; }},
      {"corrupt-end", [](Faults& f) { f.corrupt_end = true; }},
      {"corrupt-checksum", [](Faults& f) { f.corrupt_checksum = true; }},
      {"wrong-echo", [](Faults& f) { f.wrong_echo = true; }},
      {"never-ready", [](Faults& f) { f.never_ready = true; }},
      {"sticky-error", [](Faults& f) { f.sticky_error = true; }},
      {"library-failure=505", [](Faults& f) { f.library_failure = 505u; }},
      {"library-hang=SystemAction", [](Faults& f) { f.library_hang = "RobotLib_SystemAction"; }},
      {"library-hang=RobotLib_EnumRobots",
       [](Faults& f) { f.library_hang = "RobotLib_EnumRobots"; }},
      {"library-hang=getrobotstatus",
       [](Faults& f) { f.library_hang = "RobotLib_GetRobotStatus"; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting);
    Faults faults;
    ASSERT_EQ(SwitchFault(c.setting, &faults), "");
    Faults expected;
    c.expect(expected);
    // Comparing the other fields as well catches a switch that sets its neighbour: empty-reads=3
    // must give 3 here and leave the rest at their defaults. A new field in Faults needs its own
    // line.
    EXPECT_EQ(faults.unplugged, expected.unplugged);
    EXPECT_EQ(faults.held_by_other, expected.held_by_other);
    EXPECT_EQ(faults.silent, expected.silent);
    EXPECT_EQ(faults.empty_reads, expected.empty_reads);
    EXPECT_EQ(faults.short_reads, expected.short_reads);
    EXPECT_EQ(faults.corrupt_start, expected.corrupt_start);
    EXPECT_EQ(faults.corrupt_end, expected.corrupt_end);
    EXPECT_EQ(faults.corrupt_checksum, expected.corrupt_checksum);
    EXPECT_EQ(faults.wrong_echo, expected.wrong_echo);
    EXPECT_EQ(faults.never_ready, expected.never_ready);
    EXPECT_EQ(faults.sticky_error, expected.sticky_error);
    EXPECT_EQ(faults.library_failure, expected.library_failure);
    EXPECT_EQ(faults.library_hang, expected.library_hang);
  }
}

TEST(FaultSwitchTest, RefusesWhatIsNotASwitchWithAReasonAndChangesNothing) {
  const struct {
    const char* setting;
    const char* reason;
  } cases[] = {
      {"unpluged", "unknown fault 'unpluged' (--virtual-fault help lists them)"},
      {"Silent", "unknown fault 'Silent' (--virtual-fault help lists them)"},
      {"silent=1", "the fault 'silent' takes no value"},
      {"empty-reads", "the fault 'empty-reads' needs a value: empty-reads=N"},
      {"empty-reads=", "the fault 'empty-reads' needs a value: empty-reads=N"},
      {"empty-reads=-1", "'-1' is not a count of reads"},
      {"empty-reads=2x", "'2x' is not a count of reads"},
      {"empty-reads=3000000000", "'3000000000' is not a count of reads"},
      {"library-failure=0", "'0' is not an error code (1 to 4294967295)"},
      {"library-failure=4294967296", "'4294967296' is not an error code (1 to 4294967295)"},
      {"library-hang=RobotLib_",
       "'RobotLib_' is not a robot library function, one of: "
       "Initialize, SetupDebugging, EnumRobots, GetRobotInfo, "
       "EnumDrives, GetDriveInfo, GetRobotStatus, SystemAction, "
       "GetErrorString, OpenCloseDrive, SetRoboticDrive, Destroy"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting);
    Faults faults;
    EXPECT_EQ(SwitchFault(c.setting, &faults), c.reason);
    // A refusal must come before the write: 2x starts with a readable 2, yet empty_reads has to
    // stay 0.
    EXPECT_EQ(faults.empty_reads, 0);
    EXPECT_FALSE(faults.silent);
    EXPECT_FALSE(faults.library_failure.has_value());
    EXPECT_FALSE(faults.library_hang.has_value());
  }
}

// The list is the technician's only guide: every line it offers must be a switch that works, and a
// help that goes on goes on in the help's column.
TEST(FaultSwitchTest, ListOffersEverySwitchOnLinesThatFitATerminal) {
  std::istringstream lines(FaultList());
  std::string line;
  // The heading is read ahead of the loop so that it is not taken for a switch.
  std::getline(lines, line);
  EXPECT_NE(line.find("--virtual-fault"), std::string::npos);
  int switches = 0;
  while (std::getline(lines, line)) {
    EXPECT_LT(line.size(), 80u) << line;
    if (!line.starts_with("  ")) continue;
    // Switch lines are indented by exactly two spaces, so a third space marks continued help,
    // whose text must start at index 25.
    if (line[2] == ' ') {
      EXPECT_EQ(line.find_first_not_of(' '), 25u) << line;
      continue;
    }
    std::istringstream words(line);
    std::string form;
    words >> form;
    const std::size_t equals = form.find('=');
    const std::string name = form.substr(0, equals);
    // Turns the printed form into a setting that can be tried: empty-reads=N becomes
    // empty-reads=7, a form ending in =FUNCTION gets =Destroy, and a form without an equals sign
    // stays bare.
    const std::string value = equals == std::string::npos   ? ""
                              : form.ends_with("=FUNCTION") ? "=Destroy"
                                                            : "=7";
    Faults faults;
    EXPECT_EQ(SwitchFault(name + value, &faults), "") << line;
    ++switches;
  }
  // Adding or removing a switch in the list means changing this number.
  EXPECT_EQ(switches, 14);
}

struct HangRig {
  HangRig() { loader->faults().library_hang = "RobotLib_SystemAction"; }
  RobotLibResult Action() {
    return loader->Library().SystemAction(VirtualRobotLibrary::kRobotHandleBase, 1);
  }

  // Declared before the loader, which is built with it, and so destroyed after it. The loader sits
  // behind a pointer so that a test can destroy it while the rig lives on.
  VirtualPauses pauses;
  std::unique_ptr<VirtualLoader> loader = std::make_unique<VirtualLoader>(k4200Model, pauses);
};

TEST(LibraryHangTest, TheNamedCallBlocksItsThreadUntilReleasedAndOthersAnswer) {
  HangRig rig;
  RobotLibResult result = 0;
  std::thread caller([&] { result = rig.Action(); });
  rig.loader->WaitForHungCall();
  // Another function, on another thread, still answers while the hung call waits.
  std::uint32_t status[kRobotStatusWords] = {};
  // EXPECT and not ASSERT: leaving the test here would destroy a thread that is still joinable,
  // which ends the whole process.
  EXPECT_EQ(rig.loader->Library().GetRobotStatus(VirtualRobotLibrary::kRobotHandleBase, status),
            0u);
  rig.loader->ReleaseHungCalls();
  caller.join();
  // Read only after the join, which makes the other thread's write visible. A released call fails
  // with this code although GetRobotStatus accepted the same handle.
  EXPECT_EQ(result, library_error::kInvalidHandle);
}

TEST(LibraryHangTest, TheVirtualLoaderReleasesAHungCallWhenItGoes) {
  HangRig rig;
  RobotLibResult result = 0;
  std::thread caller([&] { result = rig.Action(); });
  rig.loader->WaitForHungCall();
  // The wait above also ensures that the caller has finished reading rig.loader before this line
  // changes it.
  rig.loader.reset();
  caller.join();
  EXPECT_EQ(result, library_error::kInvalidHandle);
}

}  // namespace
}  // namespace kestova::sim
