// The offsets restore's rules, before anything reaches a loader: which saved set may be written to
// which loader, and what a restore changes.
#include <gtest/gtest.h>

#include <optional>

#include "steps/OffsetsRestore.h"

namespace kestova::testing {
namespace {

using Reason = RestoreRefusal::Reason;

const PositionOffsets kTwoBins{
    {LeftBin, -2}, {RightBin, 3}, {Printer, 5}, {Recorder, -4}, {PickDepth, 12}};
const PositionOffsets kOneBin{{RightBin, -3}, {Printer, 200}, {Recorder, 7}, {PickDepth, 12}};

TEST(OffsetsRestoreTest, ASavedSetThatDoesNotFitTheLoaderIsRefusedWithItsReason) {
  const struct {
    const char* name;
    bool saved_single_bin;
    PositionOffsets saved;
    bool single_bin_loader;
    std::optional<Reason> reason;
    LoaderPosition position;
  } cases[] = {
      {"two bins to two bins", false, kTwoBins, false, std::nullopt, RightBin},
      {"one bin to one bin", true, kOneBin, true, std::nullopt, RightBin},
      {"the other model", false, kTwoBins, true, Reason::kOtherModel, RightBin},
      {"a left bin on the single-bin model",
       true,
       {{LeftBin, 1}, {RightBin, 0}, {Printer, 0}, {Recorder, 0}, {PickDepth, 0}},
       true,
       Reason::kForeignPosition,
       LeftBin},
      // The two-bin model reports every offset signed; the single-bin one its printer unsigned.
      {"a printer offset a signed byte cannot carry",
       false,
       {{LeftBin, 0}, {RightBin, 0}, {Printer, 200}, {Recorder, 0}, {PickDepth, 0}},
       false,
       Reason::kUnreportable,
       Printer},
      {"a negative printer offset on the single-bin model",
       true,
       {{RightBin, 0}, {Printer, -1}, {Recorder, 0}, {PickDepth, 0}},
       true,
       Reason::kUnreportable,
       Printer},
      {"a position missing",
       false,
       {{LeftBin, 0}, {RightBin, 0}, {Printer, 0}, {Recorder, 0}},
       false,
       Reason::kMissingPosition,
       PickDepth},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<RestoreRefusal> refusal =
        CheckRestorable(c.saved_single_bin, c.saved, c.single_bin_loader);
    ASSERT_EQ(refusal.has_value(), c.reason.has_value());
    if (!refusal) continue;
    EXPECT_EQ(refusal->reason, *c.reason);
    if (*c.reason != Reason::kOtherModel) {
      EXPECT_EQ(refusal->position, c.position);
    }
  }
}

// Only the positions whose offset differs change, in the loader's order, from what it reports to
// what was saved.
TEST(OffsetsRestoreTest, ARestoreChangesOnlyWhatDiffersInTheLoadersOrder) {
  const PositionOffsets saved{
      {PickDepth, 10}, {Printer, 5}, {RightBin, 1}, {LeftBin, -2}, {Recorder, -4}};
  const std::vector<OffsetChange> changes = ChangesToRestore(kTwoBins, saved);
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_EQ(changes[0].position, RightBin);
  EXPECT_EQ(changes[0].from, 3);
  EXPECT_EQ(changes[0].to, 1);
  EXPECT_EQ(changes[1].position, PickDepth);
  EXPECT_EQ(changes[1].from, 12);
  EXPECT_EQ(changes[1].to, 10);
  EXPECT_TRUE(ChangesToRestore(kTwoBins, kTwoBins).empty());
}

}  // namespace
}  // namespace kestova::testing
