#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "models/LoaderTypes.h"
#include "steps/OffsetRange.h"

namespace kestova {

// Each position with its offset, in the dialog's list order.
using PositionOffsets = std::vector<std::pair<LoaderPosition, int>>;

// Why a saved set of offsets is not restored to a loader: then nothing reaches the loader.
struct RestoreRefusal {
  enum class Reason {
    // Saved from the other kind of model (single-bin or not).
    kOtherModel,
    // A position the loader's model has not.
    kForeignPosition,
    // An offset outside what its position can report: it would be written as another value.
    kUnreportable,
    // A position of the model without a saved offset.
    kMissingPosition,
  };
  Reason reason;
  LoaderPosition position = RightBin;
  int offset = 0;
  OffsetRange range{0, 0};
};

// The rules a saved set of offsets meets before any of it is written to a loader.
std::optional<RestoreRefusal> CheckRestorable(bool saved_single_bin, const PositionOffsets& saved,
                                              bool single_bin_loader);

// A position whose offset a restore changes.
struct OffsetChange {
  LoaderPosition position;
  int from;
  int to;
};

// The changes that bring `current` to `saved`, in `current`'s order.
std::vector<OffsetChange> ChangesToRestore(const PositionOffsets& current,
                                           const PositionOffsets& saved);

// The offset of `position` in `offsets`; 0 when it has none.
int OffsetAt(const PositionOffsets& offsets, LoaderPosition position);

}  // namespace kestova
