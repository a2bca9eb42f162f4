#pragma once

#include <string>

namespace kestova {

// Copies the robot library's drive values of every loader model from the current user to the
// default user profile, so that the assignment also holds for services that run under it. A model
// whose values are all empty (or missing) is left untouched there. False when a write that was due
// was refused (the key did not open for writing or a value did not store), as it is for a program
// without administrator rights; the other model's values are still copied. The first refusal's
// text, with the settings' place and the system's reason, goes in `failure` when given.
bool CopyDriveValuesToDefaultUser(std::wstring* failure = nullptr);

}  // namespace kestova
