// The position offsets steps: which drive stands at a place.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "fixtures/WindowRigs.h"
#include "steps/PositionSteps.h"

namespace kestova::testing {
namespace {

// Only the first two drive records count; with neither at the place, drive 0.
TEST(DriveIndexAtLocationTest, LooksAtTheFirstTwoRecords) {
  const struct {
    std::vector<std::uint32_t> positions;  // robotic position of each drive
    std::uint32_t location;
    int index;
  } cases[] = {
      {{0, 1}, 0, 0}, {{1, 0}, 0, 1}, {{0, 1}, 1, 1},
      {{0, 0}, 0, 0}, {{1, 1}, 0, 0}, {{1, 1, 0}, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.positions));
    FakeRig rig;
    wchar_t letter = L'D';
    for (std::uint32_t position : c.positions) {
      rig.library.drives.push_back(FakeRig::Drive(letter++, L"Recorder", position));
    }
    auto loader = rig.Connect();
    ASSERT_NE(loader, nullptr);
    EXPECT_EQ(DriveIndexAtLocation(*loader, c.location), c.index);
  }
}

}  // namespace
}  // namespace kestova::testing
