#pragma once

#include <functional>
#include <string>
#include <vector>

#include "loader/KestovaLoader.h"

namespace kestova {

// Where a drive sits: outside the robot's reach, at the top (or only) robotic place, or at the
// bottom one.
enum class DrivePlace { kNonRobotic, kTop, kBottom };

// The drive dialog's OK without the window, shared with the console program: drive i goes to
// `places[i]` through the robot library, in drive order ("Non Robotic" sends nothing); after a
// failed assignment `report_failure` gets the loader's last error text and the next drives are
// still assigned. Then the robot library's drive values are copied to the default user; where
// `copied_to_default_user` is given, it tells whether that copy went through, and
// `copy_failure` why not. True when every assignment went through.
bool AssignRoboticDrives(KestovaLoader& loader, const std::vector<DrivePlace>& places,
                         const std::function<void(const std::wstring&)>& report_failure,
                         bool* copied_to_default_user = nullptr,
                         std::wstring* copy_failure = nullptr);

}  // namespace kestova
