#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace kestova {

// What tells the loader models apart before any protocol is spoken: how each shows itself on the
// USB bus and by which names the robot library and the registry know it. One table per model;
// every other layer reads it: the protocol profiles (models/LoaderProfile.h) and the virtual
// mechanics (sim/ModelProfile.cpp) point at it, the device paths and the names are matched
// against it, and the build writes the udev rule from its IDs (resources/CMakeLists.txt reads
// kLoaderVendorId and each table's usb_product_id by their lines below, so keep them one a line).
// It lives here, under the loader and the models, so that the USB layer can read it too.
struct LoaderModelFacts {
  // The USB product ID, as sysfs writes it (four lower-case hex digits).
  std::string_view usb_product_id;
  // The vid/pid part of the device-interface path, of kLoaderVendorId and usb_product_id.
  std::wstring_view device_text;
  // The model name of the robot information record, and of the direct link's identity.
  const wchar_t* model_name;
  // A pair of capitals that the model's names carry (case-sensitive, anywhere); empty for the
  // model that every other name is.
  std::wstring_view name_mark;
  // Under HKEY_CURRENT_USER, where the robot library keeps the model's drives.
  const wchar_t* registry_key;
  // The same key under HKEY_USERS for the profile that new users start from.
  const wchar_t* default_user_key;
};

// The loaders' USB vendor ID, as sysfs writes it: the vendor of every model.
inline constexpr std::string_view kLoaderVendorId = "0f25";

inline constexpr LoaderModelFacts kSe3Facts{
    .usb_product_id = "0033",
    .device_text = L"vid_0f25&pid_0033",
    .model_name = L"Kestova SE-3",
    .name_mark = L"SE",
    .registry_key = L"Software\\Kestova\\RobotLib\\Kestova SE-3",
    .default_user_key = L".DEFAULT\\Software\\Kestova\\RobotLib\\Kestova SE-3",
};

inline constexpr LoaderModelFacts k4200Facts{
    .usb_product_id = "0036",
    .device_text = L"vid_0f25&pid_0036",
    .model_name = L"Kestova 4200 Series",
    .name_mark = {},
    .registry_key = L"Software\\Kestova\\RobotLib\\Kestova 4200 Series",
    .default_user_key = L".DEFAULT\\Software\\Kestova\\RobotLib\\Kestova 4200 Series",
};

// Every model, in the order of LoaderPathPrefixIndex: index 0 the SE-3, index 1 the 4200 series.
// The udev rule lists the products in this order too.
inline constexpr std::array<const LoaderModelFacts*, 2> kLoaderModels = {&kSe3Facts, &k4200Facts};

// The start of every device-interface path of the USB printing class; the device text follows.
inline constexpr std::wstring_view kUsbDevicePathStart = L"\\\\?\\usb#";

// The model whose mark `model_name` carries; the 4200 series when it carries none.
constexpr const LoaderModelFacts& ModelFactsOfName(std::wstring_view model_name) {
  for (const LoaderModelFacts* facts : kLoaderModels) {
    if (!facts->name_mark.empty() && model_name.find(facts->name_mark) != std::wstring_view::npos) {
      return *facts;
    }
  }
  return k4200Facts;
}

// Whether the device text is "vid_" + vendor + "&pid_" + product, the registry key ends in the
// model name and the default user's key is it under ".DEFAULT": the table's facts that repeat one
// another agree.
constexpr bool IsConsistent(const LoaderModelFacts& facts) {
  constexpr std::wstring_view vid = L"vid_";
  constexpr std::wstring_view pid = L"&pid_";
  const std::wstring_view text = facts.device_text;
  if (text.size() != vid.size() + kLoaderVendorId.size() + pid.size() + 4 ||
      facts.usb_product_id.size() != 4 || !text.starts_with(vid) ||
      text.substr(vid.size() + kLoaderVendorId.size(), pid.size()) != pid) {
    return false;
  }
  for (std::size_t i = 0; i < kLoaderVendorId.size(); ++i) {
    if (text[vid.size() + i] != static_cast<wchar_t>(kLoaderVendorId[i])) return false;
  }
  for (std::size_t i = 0; i < facts.usb_product_id.size(); ++i) {
    if (text[text.size() - 4 + i] != static_cast<wchar_t>(facts.usb_product_id[i])) return false;
  }
  const std::wstring_view key = facts.registry_key;
  const std::wstring_view default_key = facts.default_user_key;
  constexpr std::wstring_view default_user = L".DEFAULT\\";
  return key.ends_with(facts.model_name) && default_key.starts_with(default_user) &&
         default_key.substr(default_user.size()) == key;
}
static_assert(IsConsistent(kSe3Facts) && IsConsistent(k4200Facts));

}  // namespace kestova
