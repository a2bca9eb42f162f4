#pragma once

#include <memory>
#include <string>

#include "loader/KestovaLoader.h"

namespace kestova {

// Starts the robot library: Initialize, then its debugging with the two log paths. Results are
// the library's business and are not looked at.
void StartRobotLibrary(RobotLibrary& library);

// Why no loader object was made.
enum class DetectionFailure {
  kNone,
  // The library lists no robot, or its enumeration failed.
  kNoRobot,
  // More than one robot: only one at a time is allowed.
  kMultipleRobots,
  // The one robot's information could not be read.
  kUnreadable,
};

// Finds the one robot and makes the loader object of its model. Empty, with `error_text` and
// `failure` (when given) set, when no robot, more than one robot, or an unreadable robot is found.
std::unique_ptr<KestovaLoader> DetectLoader(const LoaderSeams& seams, std::wstring* error_text,
                                            DetectionFailure* failure = nullptr);

// The identity shown in the main window: model name, " - ", firmware version.
std::wstring LoaderIdText(const KestovaLoader& loader);

}  // namespace kestova
