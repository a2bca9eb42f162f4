// The ranges the offsets are reported in, per model and place.
#include <gtest/gtest.h>

#include "models/LoaderTypes.h"
#include "steps/OffsetRange.h"

namespace kestova::testing {
namespace {

// The single-bin model has no left bin, so that pair is left out of the table; its right bin stays
// signed while its other places are unsigned.
TEST(OffsetRangeTest, ReportableRanges) {
  const struct {
    bool single_bin;
    LoaderPosition position;
    // Both bounds are inclusive: a printer offset of 200 fits 0 to 255 but not -128 to 127.
    int low;
    int high;
  } cases[] = {
      {false, RightBin, -128, 127}, {false, LeftBin, -128, 127},   {false, Printer, -128, 127},
      {false, Recorder, -128, 127}, {false, PickDepth, -128, 127}, {true, RightBin, -128, 127},
      {true, Printer, 0, 255},      {true, Recorder, 0, 255},      {true, PickDepth, 0, 255},
  };
  for (const auto& c : cases) {
    // The rows have no name, so this pair identifies the failing one.
    SCOPED_TRACE(::testing::Message() << c.single_bin << " " << c.position);
    const OffsetRange range = ReportableOffsetRange(c.single_bin, c.position);
    EXPECT_EQ(range.low, c.low);
    EXPECT_EQ(range.high, c.high);
  }
}

}  // namespace
}  // namespace kestova::testing
