#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "loader/KestovaLoader.h"
#include "models/LoaderTypes.h"
#include "steps/Prompter.h"

namespace kestova {

// The drive-table index of the drive at a robotic position (0 top, 1 bottom): drive 0 when its
// record names that position, else drive 1 when its record does, else drive 0. Only the first two
// records are looked at.
int DriveIndexAtLocation(const KestovaLoader& loader, std::uint32_t location);

// How "Set offset and move to" ended.
enum class OffsetWrite {
  // The loader took the offset and moved: the disc hovers over the place, or for the pick depth
  // it was picked with the new depth and dropped again.
  kWritten,
  // The operator cancelled the disc prompt (the pick found no disc). For a place nothing was
  // written; the pick depth was written before the prompt.
  kGaveUp,
  // The pick failed for a reason of the loader's or the link's (its error code, a transfer that
  // failed, no valid reply), shown with Retry and Cancel, and the operator cancelled. The reason
  // is the last error text; what was written is as for kGaveUp.
  kPickFailed,
  // The loader did not take the offset or did not move there; the reason has been shown and is
  // the loader's last error text. What the loader keeps now is unknown until it is read again.
  kFailed,
};

// The step sequences of the position offsets dialog that do not depend on a window: carrying a
// disc to a position with a new offset, the position's tray, and bringing a held disc back. The
// dialog and the console program both run them, so a restore from the terminal moves the loader
// exactly as the dialog's "Set offset and move to" does.

// The positions of the model, in the dialog's list order.
std::vector<LoaderPosition> OffsetPositionsOf(bool single_bin_model);

// "Set offset and move to": for a place, a disc in the picker (asking for one while the pick
// fails), the place's tray opened, the offset written with the move, the disc lowered to hover.
// For the pick depth the depth is written first, then a disc picked with it and dropped again.
// A failed write stops the sequence there (nothing hovers and no disc is picked with a depth
// the loader may not have taken) and says why.
OffsetWrite SetOffsetAndMoveToSteps(KestovaLoader& loader, Prompter& prompter, int offset,
                                    LoaderPosition position);

// "Restore offsets to factory defaults": the loader's restore, then a failure's reason, then,
// whatever its result, the note that the loader may need to be switched off and on. The
// restore's result.
bool RestoreFactoryOffsetsSteps(KestovaLoader& loader, Prompter& prompter);

// How the picker came to hold a disc, or where the operator gave up.
enum class PickOutcome { kHeld, kNoDiscGivenUp, kFailedGivenUp };

// Loops until the picker holds a disc. A pick that found no disc (the loader's input-bin-empty
// code) asks for one; any other failed pick shows its reason (the loader's text for its code, the
// transfer's text, or that the loader did not finish); both with Retry and Cancel.
PickOutcome PickDiscIntoPicker(KestovaLoader& loader, Prompter& prompter);
// PickDiscIntoPicker: true when the picker holds a disc.
bool EnsureDiscInPicker(KestovaLoader& loader, Prompter& prompter);

// A held disc goes back over the right bin and is dropped there; a failed move skips the drop.
void ReturnDiscToRightBin(KestovaLoader& loader);

void OpenPositionTray(KestovaLoader& loader, LoaderPosition position);
void ClosePositionTray(KestovaLoader& loader, LoaderPosition position);

// The drive whose tray the recorder position uses: drive 0 on the single-bin model, else the
// drive at the top robotic place.
int RecorderDrive(KestovaLoader& loader);

}  // namespace kestova
