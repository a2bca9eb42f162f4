#pragma once

#include "models/ProfiledCommands.h"

namespace kestova {

// The 4200-series loader's direct link: a left and a right input bin, two robotic drive places, a
// printer and disc calibration at one place (k4200Profile).
class Kestova4200 final : public ProfiledCommands {
 public:
  explicit Kestova4200(const LoaderCommandsSeams& seams);
};

}  // namespace kestova
