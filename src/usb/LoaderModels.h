#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kestova {

// What makes a loader model's entry one of a kind: it is referred to, never copied, so that a
// model is known by its entry wherever it goes.
struct OneOfAKind {
  constexpr OneOfAKind() = default;
  OneOfAKind(const OneOfAKind&) = delete;
  OneOfAKind& operator=(const OneOfAKind&) = delete;
};

// A loader model: what tells it apart before any protocol is spoken, how each shows itself on the
// USB bus and by which names the robot library, the registry and the tool's texts know it. One
// entry per model in kLoaderModels below; every other layer keys its own table on the entry, and
// the build checks each of those tables against this one: the protocol profiles
// (models/LoaderProfile.h, kLoaderProfiles), the model classes (models/LoaderFactory.cpp) and the
// virtual mechanics (sim/ModelProfile.cpp). Code outside the tables asks the entry and never
// names a model. It lives here, under the loader and the models, so that the USB layer can read
// it too; the build writes the udev rule and the print system's USB quirks file from its IDs
// (resources/CMakeLists.txt reads kLoaderVendorId and each entry's usb_product_id by their lines
// below, so keep them one a line).
struct LoaderModel {
  // The USB product ID, as sysfs writes it (four lower-case hex digits).
  std::string_view usb_product_id;
  // The start of every device-interface path of the model: kUsbDevicePathStart, then "vid_",
  // kLoaderVendorId, "&pid_" and usb_product_id.
  std::wstring_view path_prefix;
  // The model name of the robot information record, and of the direct link's identity.
  const wchar_t* model_name;
  // A pair of capitals that the model's names carry (case-sensitive, anywhere); empty for the
  // one model that every other name is, the default model.
  std::wstring_view name_mark;
  // The model in the tool's sentences ("the 4200 series"), and its short name where the virtual
  // loader keeps it and the device side logs it.
  std::string_view prose_name;
  std::string_view short_name;
  // The word --virtual-loader takes for the model (in any case).
  std::string_view virtual_key;
  // The robotic drive places: the top and bottom one, or only one. The robot library keeps one
  // drive value per place (DriveValueName).
  std::uint32_t robotic_places;
  // Under HKEY_CURRENT_USER, where the robot library keeps the model's drives.
  const wchar_t* registry_key;
  // The same key under HKEY_USERS for the profile that new users start from.
  const wchar_t* default_user_key;

  [[no_unique_address]] OneOfAKind one_of_a_kind{};

  // The vid/pid part of the device-interface path: what a path of the model contains.
  constexpr std::wstring_view device_text() const;
};

// The loaders' USB vendor ID, as sysfs writes it: the vendor of every model.
inline constexpr std::string_view kLoaderVendorId = "0f25";

// The start of every device-interface path of the USB printing class; the device text follows.
inline constexpr std::wstring_view kUsbDevicePathStart = L"\\\\?\\usb#";

constexpr std::wstring_view LoaderModel::device_text() const {
  return path_prefix.substr(kUsbDevicePathStart.size());
}

inline constexpr LoaderModel kSe3Model{
    .usb_product_id = "0033",
    .path_prefix = L"\\\\?\\usb#vid_0f25&pid_0033",
    .model_name = L"Kestova SE-3",
    .name_mark = L"SE",
    .prose_name = "SE-3",
    .short_name = "SE-3",
    .virtual_key = "se3",
    .robotic_places = 1,
    .registry_key = L"Software\\Kestova\\RobotLib\\Kestova SE-3",
    .default_user_key = L".DEFAULT\\Software\\Kestova\\RobotLib\\Kestova SE-3",
};

inline constexpr LoaderModel k4200Model{
    .usb_product_id = "0036",
    .path_prefix = L"\\\\?\\usb#vid_0f25&pid_0036",
    .model_name = L"Kestova 4200 Series",
    .name_mark = {},
    .prose_name = "4200 series",
    .short_name = "4200",
    .virtual_key = "4200",
    .robotic_places = 2,
    .registry_key = L"Software\\Kestova\\RobotLib\\Kestova 4200 Series",
    .default_user_key = L".DEFAULT\\Software\\Kestova\\RobotLib\\Kestova 4200 Series",
};

// Every model, in the order the device paths are matched in (LoaderPathPrefixes): the SE-3 first,
// then the 4200 series. The udev rule lists the products in this order too.
inline constexpr std::array<const LoaderModel*, 2> kLoaderModels = {&kSe3Model, &k4200Model};

// The device-path prefixes of the USB printing class that are loaders, one per model in the order
// of kLoaderModels, for the whole run.
inline constexpr auto LoaderPathPrefixes = [] {
  std::array<std::wstring_view, kLoaderModels.size()> prefixes{};
  for (std::size_t i = 0; i < kLoaderModels.size(); ++i) {
    prefixes[i] = kLoaderModels[i]->path_prefix;
  }
  return prefixes;
}();

// The default model: the one whose names carry no mark.
constexpr const LoaderModel& DefaultLoaderModel() {
  for (const LoaderModel* model : kLoaderModels) {
    if (model->name_mark.empty()) return *model;
  }
  return *kLoaderModels.front();
}

// The model whose mark `model_name` carries; the default model when it carries none.
constexpr const LoaderModel& ModelOfName(std::wstring_view model_name) {
  for (const LoaderModel* model : kLoaderModels) {
    if (!model->name_mark.empty() && model_name.find(model->name_mark) != std::wstring_view::npos) {
      return *model;
    }
  }
  return DefaultLoaderModel();
}

// The models in the order the tool offers them to a person (the help, the completions, the
// texts that list them): the default model first, then the others in the table's order.
constexpr std::array<const LoaderModel*, kLoaderModels.size()> OfferedModels() {
  std::array<const LoaderModel*, kLoaderModels.size()> offered{};
  std::size_t next = 0;
  offered[next++] = &DefaultLoaderModel();
  for (const LoaderModel* model : kLoaderModels) {
    if (model != offered.front()) offered[next++] = model;
  }
  return offered;
}

// The model a word names: its virtual_key or its short name, in any case; none for another word.
constexpr const LoaderModel* ModelOfWord(std::string_view word) {
  const auto lower = [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  };
  const auto same = [&lower](std::string_view text, std::string_view name) {
    if (text.size() != name.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (lower(text[i]) != lower(name[i])) return false;
    }
    return true;
  };
  for (const LoaderModel* model : kLoaderModels) {
    if (same(word, model->virtual_key) || same(word, model->short_name)) return model;
  }
  return nullptr;
}

// The registry value the robot library keeps a robotic place's drive in: "Drive00" for the top
// (or only) place, "Drive01" for the bottom one.
inline std::wstring DriveValueName(std::uint32_t place) {
  return L"Drive0" + std::to_wstring(place);
}

// Words joined as a sentence lists them: "a", "a or b", "a, b or c".
template <typename Text>
Text InWords(const std::vector<Text>& words) {
  Text joined;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i > 0) {
      const std::string_view separator = i + 1 == words.size() ? " or " : ", ";
      joined.append(separator.begin(), separator.end());
    }
    joined += words[i];
  }
  return joined;
}

namespace model_table {

constexpr bool SameDigits(std::wstring_view wide, std::string_view narrow) {
  if (wide.size() != narrow.size()) return false;
  for (std::size_t i = 0; i < narrow.size(); ++i) {
    if (wide[i] != static_cast<wchar_t>(narrow[i])) return false;
  }
  return true;
}

// Whether the path prefix is kUsbDevicePathStart + "vid_" + vendor + "&pid_" + product (25
// characters, as the matching expects), the registry key ends in the model name, the default
// user's key is it under ".DEFAULT", the model has one or two robotic places and a key for
// --virtual-loader: the entry's facts that repeat one another agree.
constexpr bool IsConsistent(const LoaderModel& model) {
  constexpr std::wstring_view vid = L"vid_";
  constexpr std::wstring_view pid = L"&pid_";
  const std::wstring_view text = model.device_text();
  if (!model.path_prefix.starts_with(kUsbDevicePathStart) || model.path_prefix.size() != 25 ||
      model.usb_product_id.size() != 4 || !text.starts_with(vid) ||
      !SameDigits(text.substr(vid.size(), kLoaderVendorId.size()), kLoaderVendorId) ||
      text.substr(vid.size() + kLoaderVendorId.size(), pid.size()) != pid ||
      !SameDigits(text.substr(text.size() - 4), model.usb_product_id)) {
    return false;
  }
  const std::wstring_view key = model.registry_key;
  const std::wstring_view default_key = model.default_user_key;
  constexpr std::wstring_view default_user = L".DEFAULT\\";
  return key.ends_with(model.model_name) && default_key.starts_with(default_user) &&
         default_key.substr(default_user.size()) == key && model.robotic_places >= 1 &&
         model.robotic_places <= 2 && !model.virtual_key.empty() && !model.prose_name.empty();
}

// Every entry agrees with itself, exactly one is the default model, each model's name tells that
// model, and no two models share a product, a path prefix or a word.
constexpr bool IsConsistentTable() {
  std::size_t defaults = 0;
  for (std::size_t i = 0; i < kLoaderModels.size(); ++i) {
    const LoaderModel& model = *kLoaderModels[i];
    if (!IsConsistent(model) || &ModelOfName(model.model_name) != &model ||
        ModelOfWord(model.virtual_key) != &model) {
      return false;
    }
    if (model.name_mark.empty()) ++defaults;
    for (std::size_t j = 0; j < i; ++j) {
      const LoaderModel& other = *kLoaderModels[j];
      if (model.usb_product_id == other.usb_product_id || model.path_prefix == other.path_prefix) {
        return false;
      }
    }
  }
  return defaults == 1;
}

}  // namespace model_table

static_assert(model_table::IsConsistentTable());

}  // namespace kestova
