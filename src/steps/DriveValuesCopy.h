#pragma once

namespace kestova {

// Copies the robot library's drive values of both loader models from the current user to the
// default user profile, so that the assignment also holds for services that run under it. A model
// whose values are all empty (or missing) is left untouched there; failures are ignored.
void CopyDriveValuesToDefaultUser();

}  // namespace kestova
