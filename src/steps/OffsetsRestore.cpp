/*
 * Decides whether a saved set of offsets fits a loader and works out which positions then need
 * writing. CheckRestorable has to pass before ChangesToRestore is used: a position missing from
 * the saved set reads as 0 there and would become a change to 0.
 */
#include "steps/OffsetsRestore.h"

#include <algorithm>

#include "steps/PositionSteps.h"

namespace kestova {

std::optional<RestoreRefusal> CheckRestorable(bool saved_single_bin, const PositionOffsets& saved,
                                              bool single_bin_loader) {
  using Reason = RestoreRefusal::Reason;
  if (saved_single_bin != single_bin_loader) return RestoreRefusal{Reason::kOtherModel};
  const std::vector<LoaderPosition> positions = OffsetPositionsOf(single_bin_loader);
  for (const auto& [position, offset] : saved) {
    if (std::find(positions.begin(), positions.end(), position) == positions.end()) {
      return RestoreRefusal{Reason::kForeignPosition, position};
    }
    // On the single-bin model Printer takes 0 to 255, so -1 is refused; on the two-bin model -1
    // passes and 200 is refused.
    const OffsetRange range = ReportableOffsetRange(single_bin_loader, position);
    if (!range.Contains(offset))
      return RestoreRefusal{Reason::kUnreportable, position, offset, range};
  }
  // The loop above proves that each saved position belongs to the model; this one proves the
  // reverse, that no model position lacks an offset.
  for (LoaderPosition position : positions) {
    const bool present = std::any_of(saved.begin(), saved.end(),
                                     [&](const auto& entry) { return entry.first == position; });
    if (!present) return RestoreRefusal{Reason::kMissingPosition, position};
  }
  return std::nullopt;
}

std::vector<OffsetChange> ChangesToRestore(const PositionOffsets& current,
                                           const PositionOffsets& saved) {
  std::vector<OffsetChange> changes;
  for (const auto& [position, offset] : current) {
    // Printer at 10 now and 12 in the saved set gives the change {Printer, 10, 12}; equal offsets
    // give none.
    const int wanted = OffsetAt(saved, position);
    if (wanted != offset) changes.push_back({position, offset, wanted});
  }
  return changes;
}

int OffsetAt(const PositionOffsets& offsets, LoaderPosition position) {
  // The first match wins if a position is listed twice.
  for (const auto& [at, offset] : offsets) {
    if (at == position) return offset;
  }
  return 0;
}

}  // namespace kestova
