#include "steps/DriveValuesCopy.h"

#include <string>

#include "platform/RegistryKey.h"
#include "steps/StepTexts.h"

namespace kestova {

bool CopyDriveValuesToDefaultUser(std::wstring* failure) {
  namespace text = step_text;
  std::wstring se3_drive0;
  std::wstring drive0_4200;
  std::wstring drive1_4200;
  {
    RegistryKey key(RegistryRoot::kCurrentUser, step_text::kSe3Key, RegistryKey::KeyModeRead);
    if (key.IsOpen()) se3_drive0 = key.ReadString(step_text::kDrive00);
  }
  {
    RegistryKey key(RegistryRoot::kCurrentUser, step_text::k4200Key, RegistryKey::KeyModeRead);
    if (key.IsOpen()) {
      drive0_4200 = key.ReadString(step_text::kDrive00);
      drive1_4200 = key.ReadString(step_text::kDrive01);
    }
  }
  constexpr std::uint32_t kWritable = RegistryKey::KeyModeWrite | RegistryKey::KeyModeCreate;
  bool copied = true;
  auto took = [&](const RegistryKey& key, bool written) {
    if (!written && copied && failure != nullptr) *failure = key.FailureText();
    return written;
  };
  if (!se3_drive0.empty()) {
    RegistryKey key(RegistryRoot::kUsers, step_text::kDefaultSe3Key, kWritable);
    copied = took(key, key.IsOpen() && key.WriteString(step_text::kDrive00, se3_drive0));
  }
  if (!drive0_4200.empty() || !drive1_4200.empty()) {
    RegistryKey key(RegistryRoot::kUsers, step_text::kDefault4200Key, kWritable);
    if (took(key, key.IsOpen())) {
      copied = took(key, key.WriteString(step_text::kDrive00, drive0_4200)) && copied;
      copied = took(key, key.WriteString(step_text::kDrive01, drive1_4200)) && copied;
    } else {
      copied = false;
    }
  }
  return copied;
}

}  // namespace kestova
