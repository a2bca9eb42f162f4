/*
 * Converts between wide text, UTF-16 and UTF-8, and reads and writes UTF-16LE text and 32-bit
 * values in byte blocks. ToUtf16 and ToUtf8 share one decoding loop that hands code points to a
 * sink; the block functions build on ToUtf16 and FromUtf16. Malformed input is replaced rather
 * than reported, and the block functions check the offset against the block's size before they
 * touch it.
 */
#include "platform/WideText.h"

#include "platform/CodePoints.h"

namespace kestova {
namespace {

using code_points::AppendUtf8;
using code_points::AppendWide;
using code_points::DecodeUtf8;

constexpr char32_t kReplacement = 0xFFFD;

bool IsHighSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
// The code points that carry a path's bytes that are no UTF-8 (HostPath.h): kept as they are
// through UTF-16, so that such a path survives the registry, but never written as UTF-8.
bool IsEscapedByte(char32_t c) { return c >= 0xDC80 && c <= 0xDCFF; }

// Decodes the wide text into code points; on Windows wchar_t is UTF-16, elsewhere UTF-32. With
// `keep_escaped_bytes`, a lone surrogate that carries a byte of a path is handed on as it is.
template <typename Sink>
void ForEachCodePoint(std::wstring_view text, Sink sink, bool keep_escaped_bytes = false) {
  if constexpr (sizeof(wchar_t) == 2) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      char32_t c = static_cast<char16_t>(text[i]);
      if (IsHighSurrogate(c) && i + 1 < text.size() &&
          IsLowSurrogate(static_cast<char16_t>(text[i + 1]))) {
        char32_t low = static_cast<char16_t>(text[++i]);
        // For example, D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
      } else if ((IsHighSurrogate(c) || IsLowSurrogate(c)) &&
                 !(keep_escaped_bytes && IsEscapedByte(c))) {
        c = kReplacement;
      }
      sink(c);
    }
  } else {
    for (wchar_t w : text) {
      char32_t c = static_cast<char32_t>(w);
      // The range check also catches negative values where wchar_t is signed, as they convert to
      // huge unsigned ones.
      if (c > 0x10FFFF || ((IsHighSurrogate(c) || IsLowSurrogate(c)) &&
                           !(keep_escaped_bytes && IsEscapedByte(c)))) {
        c = kReplacement;
      }
      sink(c);
    }
  }
}

}  // namespace

std::u16string ToUtf16(std::wstring_view text) {
  std::u16string out;
  out.reserve(text.size());
  // Of the lone surrogates only low ones can be kept, and a lone high one is replaced, so a kept
  // one never fuses with its neighbour into a pair.
  ForEachCodePoint(
      text,
      [&](char32_t c) {
        if (c >= 0x10000) {
          c -= 0x10000;
          out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
          out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
          out.push_back(static_cast<char16_t>(c));
        }
      },
      /*keep_escaped_bytes=*/true);
  return out;
}

std::wstring FromUtf16(std::u16string_view text) {
  std::wstring out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    } else if ((IsHighSurrogate(c) || IsLowSurrogate(c)) && !IsEscapedByte(c)) {
      c = kReplacement;
    }
    AppendWide(out, c);
  }
  return out;
}

std::string ToUtf8(std::wstring_view text) {
  std::string out;
  out.reserve(text.size());
  // Without keep_escaped_bytes every lone surrogate arrives as U+FFFD, so AppendUtf8 is never
  // handed one. Escaped path bytes are lost here unless the caller has dealt with them first, as
  // ShownUtf8 does.
  ForEachCodePoint(text, [&](char32_t c) { AppendUtf8(out, c); });
  return out;
}

std::wstring FromUtf8(std::string_view text) {
  std::wstring out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    char32_t c = 0;
    const std::size_t length = DecodeUtf8(text, i, &c);
    AppendWide(out, length == 0 ? kReplacement : c);
    // A length of 0 marks a malformed sequence. Skipping just one byte keeps the loop moving and
    // lets decoding resume at the next byte.
    i += length == 0 ? 1 : length;
  }
  return out;
}

std::wstring ReadUtf16LeText(std::span<const std::uint8_t> bytes, std::size_t offset) {
  std::u16string units;
  // Both bytes of a unit must lie inside the block, so an odd last byte is ignored.
  for (std::size_t i = offset; i + 1 < bytes.size(); i += 2) {
    const char16_t unit = static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
    if (unit == 0) break;
    units.push_back(unit);
  }
  return FromUtf16(units);
}

bool WriteUtf16LeText(std::span<std::uint8_t> bytes, std::size_t offset, std::wstring_view text) {
  // Without room for even the terminator nothing is written. This check also keeps the subtraction
  // for the room from wrapping below zero.
  if (offset + 2 > bytes.size()) return false;
  const std::u16string units = ToUtf16(text);
  // With 10 bytes and offset 2, 8 / 2 - 1 leaves room for 3 units.
  const std::size_t room = (bytes.size() - offset) / 2 - 1;  // characters before the terminator
  std::size_t count = units.size() < room ? units.size() : room;
  // Never split a surrogate pair when the text is cut.
  if (count < units.size() && count > 0 && IsHighSurrogate(units[count - 1])) --count;
  for (std::size_t i = 0; i < count; ++i) {
    bytes[offset + 2 * i] = static_cast<std::uint8_t>(units[i] & 0xFF);
    bytes[offset + 2 * i + 1] = static_cast<std::uint8_t>(units[i] >> 8);
  }
  // Bytes after the terminator keep their old contents.
  bytes[offset + 2 * count] = 0;
  bytes[offset + 2 * count + 1] = 0;
  return count == units.size();
}

std::uint32_t ReadLe32(std::span<const std::uint8_t> bytes, std::size_t offset) {
  // A value that would cross the end reads as 0, which the caller cannot tell from a stored 0.
  if (offset + 4 > bytes.size()) return 0;
  // Each byte is widened before its shift, as a plain int could overflow at 24 bits. The bytes 78
  // 56 34 12 give 0x12345678.
  return static_cast<std::uint32_t>(bytes[offset]) |
         (static_cast<std::uint32_t>(bytes[offset + 1]) << 8) |
         (static_cast<std::uint32_t>(bytes[offset + 2]) << 16) |
         (static_cast<std::uint32_t>(bytes[offset + 3]) << 24);
}

void WriteLe32(std::span<std::uint8_t> bytes, std::size_t offset, std::uint32_t value) {
  // A value that does not fit is dropped whole, with no partial write and no sign to the caller.
  if (offset + 4 > bytes.size()) return;
  for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace kestova
