/*
 * Builds the SE-3 loader by handing kSe3Profile to the shared ProfiledLoader.
 */
#include "models/KestovaSE3.h"

namespace kestova {

KestovaSE3::KestovaSE3(RobotLibHandle robot, const LoaderSeams& seams)
    : ProfiledLoader(robot, seams, kSe3Profile) {}

}  // namespace kestova
