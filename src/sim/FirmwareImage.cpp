/*
 * Finds the tagged line in a firmware image and returns its trimmed rest as the version. The first
 * tag at a line start decides: an empty, overlong or unprintable version gives none, without a
 * look at later lines.
 */
#include "sim/FirmwareImage.h"

#include <algorithm>
#include <string_view>

namespace kestova::sim {
namespace {

constexpr std::size_t kMaxVersionChars = 40;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::optional<std::wstring> FirmwareVersionIn(std::span<const std::uint8_t> image) {
  // Limits where the tag may start; a tag at byte 4095 still counts, and its line may run beyond.
  const std::size_t searched = std::min(image.size(), kFirmwareVersionSearchBytes);
  const std::string_view text(reinterpret_cast<const char*>(image.data()), image.size());
  const std::string_view tag(kFirmwareVersionTag);
  for (std::size_t at = text.find(tag); at != std::string_view::npos && at < searched;
       at = text.find(tag, at + 1)) {
    // Only a tag at the start of a line counts, so that a version quoted in a comment does not.
    if (at != 0 && text[at - 1] != '\n') continue;
    std::size_t begin = at + tag.size();
    std::size_t end = text.find_first_of("\r\n", begin);
    if (end == std::string_view::npos) end = text.size();
    while (begin < end && IsBlank(text[begin])) ++begin;
    while (end > begin && IsBlank(text[end - 1])) --end;
    const std::string_view version = text.substr(begin, end - begin);
    if (version.empty() || version.size() > kMaxVersionChars) return std::nullopt;
    // Where char is signed, bytes from 0x80 are negative and fail the first test. Pure ASCII is
    // what lets the characters be widened one by one below.
    if (!std::all_of(version.begin(), version.end(),
                     [](char c) { return c >= 0x20 && c < 0x7F; })) {
      return std::nullopt;
    }
    return std::wstring(version.begin(), version.end());
  }
  return std::nullopt;
}

}  // namespace kestova::sim
