/*
 * Translates each drive's place into the position number the loader takes, then starts the
 * registry copy.
 */
#include "steps/DriveAssignment.h"

#include <cstdint>

#include "steps/DriveValuesCopy.h"

namespace kestova {
namespace {

constexpr std::uint32_t kRoboticTop = 0;
constexpr std::uint32_t kRoboticBottom = 1;

}  // namespace

bool AssignRoboticDrives(KestovaLoader& loader, const std::vector<DrivePlace>& places,
                         const std::function<void(const std::wstring&)>& report_failure,
                         bool* copied_to_default_user, std::wstring* copy_failure) {
  bool all_assigned = true;
  for (std::size_t drive = 0; drive < places.size(); ++drive) {
    if (places[drive] == DrivePlace::kNonRobotic) continue;
    // The index in `places` is the drive number, skipped entries included: {kTop, kNonRobotic,
    // kBottom} sends (0, 0) and (2, 1).
    const std::uint32_t position = places[drive] == DrivePlace::kTop ? kRoboticTop : kRoboticBottom;
    if (!loader.SetRoboticDrive(static_cast<int>(drive), position)) {
      all_assigned = false;
      report_failure(loader.GetLastErrorText());
    }
  }
  // Runs even after a failed assignment; a failed copy shows only through the two pointers and
  // leaves the result true.
  const bool copied = CopyDriveValuesToDefaultUser(copy_failure);
  if (copied_to_default_user != nullptr) *copied_to_default_user = copied;
  return all_assigned;
}

}  // namespace kestova
