/*
 * Checks the virtual clock that stands in for real waiting: pauses and elapsed time both move it,
 * but only pauses enter the record.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "fixtures/VirtualPauses.h"

namespace kestova {
namespace {

using std::chrono::milliseconds;

TEST(VirtualPausesTest, RecordsPausesAndAdvancesItsClock) {
  VirtualPauses pauses;
  pauses.Pause(milliseconds(500));
  pauses.Pause(milliseconds(1000));
  pauses.Elapse(milliseconds(300));  // time passes, but it is no pause of the tool's
  pauses.Pause(milliseconds(1000));

  // 500 + 1000 + 300 + 1000 = 2800 on the clock, of which 2500 were pauses. Clearing the record
  // later leaves the clock alone.
  EXPECT_EQ(pauses.Now(), milliseconds(2800));
  EXPECT_EQ(pauses.Recorded(),
            (std::vector<milliseconds>{milliseconds(500), milliseconds(1000), milliseconds(1000)}));
  EXPECT_EQ(pauses.TotalPaused(), milliseconds(2500));
  EXPECT_EQ(pauses.CountOf(milliseconds(1000)), 2u);
  EXPECT_EQ(pauses.CountOf(milliseconds(300)), 0u);

  pauses.ClearRecord();
  EXPECT_TRUE(pauses.Recorded().empty());
  EXPECT_EQ(pauses.Now(), milliseconds(2800));
}

TEST(VirtualPausesTest, ClockNeverRunsBackwards) {
  VirtualPauses pauses;
  pauses.Pause(milliseconds(100));
  // A negative or zero pause is still recorded, hence three entries, but adds nothing to the
  // clock.
  pauses.Pause(milliseconds(-50));
  pauses.Elapse(milliseconds(-50));
  pauses.Pause(milliseconds(0));
  EXPECT_EQ(pauses.Now(), milliseconds(100));
  EXPECT_EQ(pauses.Recorded().size(), 3u);
}

}  // namespace
}  // namespace kestova
