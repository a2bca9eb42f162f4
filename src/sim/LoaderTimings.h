#pragma once

#include "platform/Pauses.h"

namespace kestova::sim {

// How long the loader stays busy after each kind of command, on the Pauses clock. Close to what
// the hardware takes, so that the tool's own 1000 ms polls see a busy loader the way they would
// on a desk, and a person using the virtual loader waits about as long.
namespace timing {
inline constexpr Pauses::Duration kMove{1000};
inline constexpr Pauses::Duration kPickOrDrop{1500};
inline constexpr Pauses::Duration kHover{1200};
inline constexpr Pauses::Duration kPrinterTray{1500};
inline constexpr Pauses::Duration kSetParameter{50};
inline constexpr Pauses::Duration kRestoreFactoryOffsets{2000};
inline constexpr Pauses::Duration kDiscHeightCalibration{8000};
inline constexpr Pauses::Duration kDiscHeightCalibrationAt{6000};
// A refused command still takes the loader a moment to report.
inline constexpr Pauses::Duration kRefusal{200};

inline constexpr Pauses::Duration kAlignPrinthead{18000};
inline constexpr Pauses::Duration kCleanPrinthead{16000};
inline constexpr Pauses::Duration kReinitDrives{3000};
// Printhead actions find an empty bin quickly.
inline constexpr Pauses::Duration kPrintheadNoDisc{2000};
// Shorter than the 30000 ms the tool waits after sending firmware.
inline constexpr Pauses::Duration kFirmwareRestart{20000};
// How long a robot library call waits for a loader that does not answer before it gives up.
inline constexpr Pauses::Duration kLibraryTimeout{5000};
}  // namespace timing

}  // namespace kestova::sim
