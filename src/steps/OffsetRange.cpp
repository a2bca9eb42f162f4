#include "steps/OffsetRange.h"

namespace kestova {
namespace {

constexpr OffsetRange kSignedByte{-128, 127};
constexpr OffsetRange kUnsignedByte{0, 255};

}  // namespace

OffsetRange ReportableOffsetRange(bool single_bin_model, LoaderPosition position) {
  // The single-bin model reports its right bin signed and everything else unsigned; the two-bin
  // model reports every offset signed.
  if (!single_bin_model || position == RightBin || position == LeftBin) return kSignedByte;
  return kUnsignedByte;
}

}  // namespace kestova
