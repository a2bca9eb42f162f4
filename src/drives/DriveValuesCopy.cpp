/*
 * Copies drive strings from two registry keys of the current user to two keys under the users
 * root, with both reads done before the first write. Nothing is reported: a key that does not open
 * is skipped.
 */
#include "drives/DriveValuesCopy.h"

#include <string>

#include "drives/DriveTexts.h"
#include "platform/RegistryKey.h"

namespace kestova {

void CopyDriveValuesToDefaultUser() {
  namespace text = drive_text;
  std::wstring se3_drive0;
  std::wstring drive0_4200;
  std::wstring drive1_4200;
  {
    RegistryKey key(RegistryRoot::kCurrentUser, text::kSe3Key, RegistryKey::KeyModeRead);
    if (key.IsOpen()) se3_drive0 = key.ReadString(text::kDrive00);
  }
  {
    RegistryKey key(RegistryRoot::kCurrentUser, text::k4200Key, RegistryKey::KeyModeRead);
    if (key.IsOpen()) {
      drive0_4200 = key.ReadString(text::kDrive00);
      drive1_4200 = key.ReadString(text::kDrive01);
    }
  }
  constexpr std::uint32_t kWritable = RegistryKey::KeyModeWrite | RegistryKey::KeyModeCreate;
  if (!se3_drive0.empty()) {
    RegistryKey key(RegistryRoot::kUsers, text::kDefaultSe3Key, kWritable);
    if (key.IsOpen()) key.WriteString(text::kDrive00, se3_drive0);
  }
  // One filled value is enough to write both, which keeps the pair together: with drive 0 set and
  // drive 1 empty, an empty string is written for drive 1.
  if (!drive0_4200.empty() || !drive1_4200.empty()) {
    RegistryKey key(RegistryRoot::kUsers, text::kDefault4200Key, kWritable);
    if (key.IsOpen()) {
      key.WriteString(text::kDrive00, drive0_4200);
      key.WriteString(text::kDrive01, drive1_4200);
    }
  }
}

}  // namespace kestova
