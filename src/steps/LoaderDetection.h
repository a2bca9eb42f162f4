#pragma once

#include <memory>
#include <optional>
#include <string>

#include "loader/KestovaLoader.h"

namespace kestova {

// Starts the robot library: Initialize, then its debugging with the two log paths. Results are
// the library's business and are not looked at.
void StartRobotLibrary(RobotLibrary& library);

// Why no loader object was made.
enum class DetectionFailure {
  kNone,
  // The library lists no robot (on the direct link: no loader device is present).
  kNoRobot,
  // The library's enumeration of the robots failed: the library's own failure, not a missing
  // loader; the text gives the library's reason.
  kLibraryFailed,
  // More than one robot: only one at a time is allowed.
  kMultipleRobots,
  // The one robot's information could not be read.
  kUnreadable,
  // On the direct link: the host shows a loader device that no path here can reach (no driver
  // holds it and this user may not open it, say); the text says why and what to do.
  kUnreachable,
};

// Finds the one robot and makes the loader object of its model. Empty, with `error_text` and
// `failure` (when given) set, when no robot, more than one robot, or an unreadable robot is found;
// `call` (when given) then names the robot library's call that failed, if one did.
std::unique_ptr<KestovaLoader> DetectLoader(const LoaderSeams& seams, std::wstring* error_text,
                                            DetectionFailure* failure = nullptr,
                                            std::optional<LibraryCallFailure>* call = nullptr);

// The direct link's detection, without the robot library: the one loader device on the USB bus
// (or the one `seams.chosen_port` names, by its device path or its device node) and the loader
// object of its model. Empty, with `error_text` and `failure` set, when none is present (kNoRobot;
// the text names what was looked for) or more than one (kMultipleRobots; the text lists them).
std::unique_ptr<KestovaLoader> DetectDirectLink(const LoaderSeams& seams, std::wstring* error_text,
                                                DetectionFailure* failure = nullptr);

// The detection the seams ask for: DetectDirectLink on the direct link, DetectLoader otherwise.
std::unique_ptr<KestovaLoader> DetectLoaderOn(const LoaderSeams& seams, std::wstring* error_text,
                                              DetectionFailure* failure = nullptr,
                                              std::optional<LibraryCallFailure>* call = nullptr);

// The identity shown in the main window: model name, " - ", firmware version; on the direct link
// "direct link" in place of the version, which cannot be read there.
std::wstring LoaderIdText(const KestovaLoader& loader);

}  // namespace kestova
