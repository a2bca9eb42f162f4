#pragma once

#include "loader/KestovaLoader.h"
#include "steps/Prompter.h"

namespace kestova {

// How a service command ended.
enum class ServiceResult {
  kDone,
  // The loader's last error text says why; reporting it is the caller's.
  kFailed,
  // The operator answered the prompt with Cancel (or Escape, or the close box): nothing moved.
  kCancelled,
};

// The main window's printhead and disc-height commands without the window, shared with the
// console program: the operator's prompt (OK to go on, Cancel to back out before anything moves),
// then the operation under the wait cursor.
ServiceResult AlignPrintheadSteps(KestovaLoader& loader, Prompter& prompter);
ServiceResult CleanPrintheadSteps(KestovaLoader& loader, Prompter& prompter);
ServiceResult CalibrateDiscHeightSteps(KestovaLoader& loader, Prompter& prompter);

}  // namespace kestova
