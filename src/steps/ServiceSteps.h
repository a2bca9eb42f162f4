#pragma once

#include "loader/KestovaLoader.h"
#include "steps/Prompter.h"

namespace kestova {

// The main window's printhead and disc-height commands without the window, shared with the
// console program: the operator's prompt (OK only; the operation starts when it is dismissed),
// then the operation under the wait cursor. False when the operation failed; the loader's last
// error text then says why, and reporting it is the caller's.
bool AlignPrintheadSteps(KestovaLoader& loader, Prompter& prompter);
bool CleanPrintheadSteps(KestovaLoader& loader, Prompter& prompter);
bool CalibrateDiscHeightSteps(KestovaLoader& loader, Prompter& prompter);

}  // namespace kestova
