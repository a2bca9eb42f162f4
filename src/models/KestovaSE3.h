#pragma once

#include "models/ProfiledCommands.h"

namespace kestova {

// The SE-3 loader's direct link: one input bin (the right bin), one robotic drive place and a
// printer; no left bin and no disc calibration at one place (kSe3Profile).
class KestovaSE3 final : public ProfiledCommands {
 public:
  explicit KestovaSE3(const LoaderCommandsSeams& seams);
};

}  // namespace kestova
