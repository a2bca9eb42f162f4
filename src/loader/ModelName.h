#pragma once

#include <string_view>

namespace kestova {

// The model names of the SE-3 carry this pair of capitals (case-sensitive, anywhere); every other
// name is a 4200 series.
inline constexpr std::wstring_view kSe3ModelMark = L"SE";

// The models' names where no robot library reports one (the direct link), as the library names
// them.
inline constexpr wchar_t kSe3ModelName[] = L"Kestova SE-3";
inline constexpr wchar_t k4200ModelName[] = L"Kestova 4200 Series";

constexpr bool IsSe3ModelName(std::wstring_view model_name) {
  return model_name.find(kSe3ModelMark) != std::wstring_view::npos;
}

}  // namespace kestova
