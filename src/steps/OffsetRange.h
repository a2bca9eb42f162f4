#pragma once

#include "models/LoaderTypes.h"

namespace kestova {

// The values a position's offset can take and still be read back: the loader reports each offset
// in one status byte, signed or unsigned by model and position, and the offset travels to it as
// one byte. A value outside would be written as another value (-129 as 127) and would then read
// back as that other value.
struct OffsetRange {
  int low;
  int high;
  bool Contains(int value) const { return value >= low && value <= high; }
};

OffsetRange ReportableOffsetRange(bool single_bin_model, LoaderPosition position);

}  // namespace kestova
