/*
 * Carries each model's drive values from the current user's registry key to the model's
 * default-user key, in two passes that share the index into kLoaderModels.
 */
#include "steps/DriveValuesCopy.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/RegistryKey.h"
#include "usb/LoaderModels.h"

namespace kestova {

bool CopyDriveValuesToDefaultUser(std::wstring* failure) {
  // Every model's values are read before any is written.
  std::vector<std::vector<std::wstring>> values;
  for (const LoaderModel* model : kLoaderModels) {
    std::vector<std::wstring>& of_model = values.emplace_back(model->robotic_places);
    const RegistryKey key(RegistryRoot::kCurrentUser, model->registry_key,
                          RegistryKey::KeyModeRead);
    // The strings stay empty, so the second pass skips this model without counting a failure.
    if (!key.IsOpen()) continue;
    for (std::uint32_t place = 0; place < model->robotic_places; ++place) {
      of_model[place] = key.ReadString(DriveValueName(place));
    }
  }
  constexpr std::uint32_t kWritable = RegistryKey::KeyModeWrite | RegistryKey::KeyModeCreate;
  bool copied = true;
  // Keeps the text of the first failure only, so `copied` must not be cleared before this call.
  auto took = [&](const RegistryKey& key, bool written) {
    if (!written && copied && failure != nullptr) *failure = key.FailureText();
    return written;
  };
  for (std::size_t i = 0; i < kLoaderModels.size(); ++i) {
    const std::vector<std::wstring>& of_model = values[i];
    // One filled place is enough to go on: with "D" and "", both are written, the empty one too.
    if (std::all_of(of_model.begin(), of_model.end(),
                    [](const std::wstring& value) { return value.empty(); })) {
      continue;
    }
    RegistryKey key(RegistryRoot::kUsers, kLoaderModels[i]->default_user_key, kWritable);
    if (!took(key, key.IsOpen())) {
      copied = false;
      continue;
    }
    for (std::uint32_t place = 0; place < of_model.size(); ++place) {
      // The write stands left of && so that it still happens after an earlier failure.
      copied = took(key, key.WriteString(DriveValueName(place), of_model[place])) && copied;
    }
  }
  return copied;
}

}  // namespace kestova
