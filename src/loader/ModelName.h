#pragma once

#include <string_view>

#include "usb/LoaderModels.h"

namespace kestova {

// The models' names where no robot library reports one (the direct link), as the library names
// them: the models' own tables say them.
inline constexpr const wchar_t* kSe3ModelName = kSe3Facts.model_name;
inline constexpr const wchar_t* k4200ModelName = k4200Facts.model_name;

// Whether a model name is an SE-3's (it carries the SE-3's mark); every other name is a 4200
// series.
constexpr bool IsSe3ModelName(std::wstring_view model_name) {
  return &ModelFactsOfName(model_name) == &kSe3Facts;
}

}  // namespace kestova
