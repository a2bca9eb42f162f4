/*
 * Makes outside text fit to print by replacing control characters and stray path bytes with \xNN.
 * ShownUtf8 widens its bytes through PathFromHost, lets ShownText escape them and narrows the
 * result, while ShownLines applies that to one line at a time.
 */
#include "platform/ShownText.h"

#include "platform/HostPath.h"
#include "platform/WideText.h"

namespace kestova {
namespace {

constexpr wchar_t kHexDigits[] = L"0123456789abcdef";

void AppendEscape(std::wstring& out, unsigned value) {
  // Two digits hold only the low eight bits, so callers pass at most 0xFF: 0x1B gives \x1b.
  out += L"\\x";
  out.push_back(kHexDigits[(value >> 4) & 0xF]);
  out.push_back(kHexDigits[value & 0xF]);
}

}  // namespace

std::wstring ShownText(std::wstring_view text) {
  std::wstring shown;
  shown.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const wchar_t w = text[i];
    const auto c = static_cast<char32_t>(w) & (sizeof(wchar_t) == 2 ? 0xFFFFu : 0xFFFFFFFFu);
    // Where wide texts are UTF-16 a pair of surrogates is one character, kept whole.
    if (sizeof(wchar_t) == 2 && c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size()) {
      const auto low = static_cast<char32_t>(text[i + 1]) & 0xFFFFu;
      if (low >= 0xDC00 && low <= 0xDFFF) {
        shown.push_back(w);
        shown.push_back(text[++i]);
        continue;
      }
    }
    if (c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F)) {
      AppendEscape(shown, static_cast<unsigned>(c));
    } else if (c >= 0xDC80 && c <= 0xDCFF) {
      AppendEscape(shown, static_cast<unsigned>(c - 0xDC00));  // a byte of a path (HostPath.h)
    } else {
      shown.push_back(w);
    }
  }
  return shown;
}

std::string ShownUtf8(std::string_view text) { return ToUtf8(ShownText(PathFromHost(text))); }

std::string ShownLines(std::string_view text) {
  std::string shown;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find('\n', start);
    // The split comes before the escaping, since ShownText would turn the line feeds into \x0a. A
    // carriage return before one is still written out, and "a\n" ends with an empty last piece.
    shown += ShownUtf8(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) return shown;
    shown += '\n';
    start = end + 1;
  }
}

}  // namespace kestova
