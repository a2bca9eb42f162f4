#pragma once

#include "models/ProfiledLoader.h"

namespace kestova {

// The 4200-series loader: a left and a right input bin, two robotic drive places, a printer and
// disc calibration at one place (k4200Profile).
class Kestova4200 final : public ProfiledLoader {
 public:
  Kestova4200(RobotLibHandle robot, const LoaderSeams& seams);
};

}  // namespace kestova
