/*
 * Builds the 4200 loader by handing k4200Profile to the shared ProfiledLoader.
 */
#include "models/Kestova4200.h"

namespace kestova {

Kestova4200::Kestova4200(RobotLibHandle robot, const LoaderSeams& seams)
    : ProfiledLoader(robot, seams, k4200Profile) {}

}  // namespace kestova
