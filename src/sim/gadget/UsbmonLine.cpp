/*
 * Turns one line of usbmon text into a bulk-IN event. The line is cut into at most six words; the
 * fourth tells whether it is bulk-IN, the third which event it is, and the last two are read as
 * numbers.
 */
#include "sim/gadget/UsbmonLine.h"

#include <charconv>
#include <vector>

namespace kestova::sim::gadget {
namespace {

std::vector<std::string_view> Words(std::string_view line, std::size_t most) {
  std::vector<std::string_view> words;
  std::size_t at = 0;
  while (words.size() < most) {
    at = line.find_first_not_of(' ', at);
    if (at == std::string_view::npos) break;
    const std::size_t end = line.find(' ', at);
    // The views point into `line`, so they last only as long as its text does.
    words.push_back(line.substr(at, end == std::string_view::npos ? end : end - at));
    if (end == std::string_view::npos) break;
    at = end;
  }
  return words;
}

std::optional<long> Number(std::string_view word) {
  long value = 0;
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
  // The whole word must be the number: "12x" gives none, not 12.
  if (error != std::errc() || end != word.data() + word.size()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<BulkInEvent> ParseBulkInEvent(std::string_view line) {
  const std::vector<std::string_view> words = Words(line, 6);
  if (words.size() < 6 || words[3].substr(0, 3) != "Bi:") return std::nullopt;
  const std::optional<long> status = Number(words[4]);
  const std::optional<long> length = Number(words[5]);
  if (!length) return std::nullopt;
  // A submission reports zeros, since its length word is what the host asked for, not bytes
  // delivered.
  if (words[2] == "S") return BulkInEvent{BulkInEvent::Kind::kSubmitted, 0, 0};
  // A submission that failed at once ("E") ends the request as surely as a completion does.
  if ((words[2] == "C" || words[2] == "E") && status) {
    return BulkInEvent{BulkInEvent::Kind::kEnded, static_cast<int>(*status), *length};
  }
  return std::nullopt;
}

}  // namespace kestova::sim::gadget
