#pragma once

#include "models/ProfiledLoader.h"

namespace kestova {

// The SE-3 loader: one input bin (the right bin), one robotic drive place and a printer; no left
// bin and no disc calibration at one place (kSe3Profile).
class KestovaSE3 final : public ProfiledLoader {
 public:
  KestovaSE3(RobotLibHandle robot, const LoaderSeams& seams);
};

}  // namespace kestova
