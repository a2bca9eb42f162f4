// The drive dialog's OK without the window: each drive to its place through the robot library, in
// drive order, a failure told and the next drives still assigned.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/IsolatedRegistry.h"
#include "fixtures/WindowRigs.h"
#include "steps/DriveAssignment.h"

namespace kestova::testing {
namespace {

TEST(DriveAssignmentTest, EachDriveGoesToItsPlaceAndAFailureDoesNotStopTheRest) {
  if (!IsolatedRegistry::Isolated()) GTEST_SKIP() << "would write the real registry";
  const struct {
    const char* name;
    RobotLibResult result;
    bool assigned;
    std::size_t reports;
  } cases[] = {{"every assignment goes through", 0, true, 0},
               {"the library refuses", 0x20000005, false, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    IsolatedRegistry registry;
    FakeRig rig;
    for (wchar_t letter : {L'E', L'F', L'G'}) {
      rig.library.drives.push_back(FakeRig::Drive(letter, L"Recorder"));
    }
    rig.library.set_robotic_result = c.result;
    auto loader = rig.Connect();
    ASSERT_NE(loader, nullptr);
    std::vector<std::wstring> reports;
    bool copied = false;
    // E at the bottom, F outside the robot's reach, G at the top.
    EXPECT_EQ(AssignRoboticDrives(
                  *loader, {DrivePlace::kBottom, DrivePlace::kNonRobotic, DrivePlace::kTop},
                  [&](const std::wstring& text) { reports.push_back(text); }, &copied),
              c.assigned);
    EXPECT_EQ(reports.size(), c.reports);
    EXPECT_TRUE(copied);
    std::vector<std::vector<std::uint32_t>> assignments;
    for (const FakeRobotLibrary::Call& call : rig.library.calls) {
      if (call.function == "SetRoboticDrive")
        assignments.push_back({call.args[1] & 0xFFFF, call.args[3]});
    }
    const std::vector<std::vector<std::uint32_t>> expected{{L'E', 1}, {L'G', 0}};
    EXPECT_EQ(assignments, expected);
  }
}

}  // namespace
}  // namespace kestova::testing
