/*
 * Converts paths between the system's bytes and the program's wide text. A byte that DecodeUtf8
 * cannot place travels as 0xDC00 plus its value, and PathToHost turns that range back into the
 * single byte. FsPath and PathFromFs choose their conversion at compile time, from the string type
 * std::filesystem uses on the platform.
 */
#include "platform/HostPath.h"

#include "platform/CodePoints.h"
#include "platform/ShownText.h"
#include "platform/WideText.h"

namespace kestova {
namespace {

using code_points::AppendUtf8;
using code_points::AppendWide;
using code_points::DecodeUtf8;
using code_points::IsSurrogate;

// The first of the code points that carry a byte that is no part of a UTF-8 character.
constexpr char32_t kEscapedByteBase = 0xDC00;
// Bytes below 0x80 are whole characters in UTF-8, so only 0x80 to 0xFF ever need this range.
constexpr char32_t kFirstEscapedByte = 0xDC80;
constexpr char32_t kLastEscapedByte = 0xDCFF;

}  // namespace

std::wstring PathFromHost(std::string_view bytes) {
  std::wstring path;
  path.reserve(bytes.size());
  std::size_t at = 0;
  while (at < bytes.size()) {
    char32_t c = 0;
    const std::size_t length = DecodeUtf8(bytes, at, &c);
    if (length == 0) {
      // A lone byte 0xE9 becomes U+DCE9. Without the cast to unsigned char, a signed char would be
      // subtracted instead of added. Only one byte is consumed, so decoding resumes at the very
      // next one.
      path.push_back(
          static_cast<wchar_t>(kEscapedByteBase + static_cast<unsigned char>(bytes[at])));
      ++at;
      continue;
    }
    AppendWide(path, c);
    at += length;
  }
  return path;
}

std::string PathToHost(std::wstring_view path) {
  std::string bytes;
  bytes.reserve(path.size());
  for (std::size_t i = 0; i < path.size(); ++i) {
    auto c = static_cast<char32_t>(path[i]);
    if constexpr (sizeof(wchar_t) == 2) {
      c &= 0xFFFF;
      if (c >= 0xD800 && c <= 0xDBFF && i + 1 < path.size()) {
        const auto low = static_cast<char32_t>(path[i + 1]) & 0xFFFF;
        if (low >= 0xDC00 && low <= 0xDFFF) {
          // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The extra step of `i` keeps
          // the low half from being read again as an escaped byte.
          c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
          ++i;
        }
      }
    }
    // Must come before the surrogate test: escaped bytes are surrogates themselves and would end
    // up as U+FFFD.
    if (c >= kFirstEscapedByte && c <= kLastEscapedByte) {
      bytes.push_back(static_cast<char>(c - kEscapedByteBase));
    } else if (IsSurrogate(c) || c > 0x10FFFF) {
      AppendUtf8(bytes, 0xFFFD);  // no path the system gave holds one
    } else {
      AppendUtf8(bytes, c);
    }
  }
  return bytes;
}

namespace {

// std::filesystem keeps a path as the system's own text: bytes on POSIX, wide text on Windows.
[[maybe_unused]] std::string NativeText(std::wstring_view path, const std::string*) {
  return PathToHost(path);
}
[[maybe_unused]] std::wstring NativeText(std::wstring_view path, const std::wstring*) {
  return std::wstring(path);
}
[[maybe_unused]] std::wstring FromNative(const std::string& native) { return PathFromHost(native); }
[[maybe_unused]] std::wstring FromNative(const std::wstring& native) { return native; }

}  // namespace

std::filesystem::path FsPath(std::wstring_view path) {
  // The null pointer is never read; its type alone selects the overload.
  return std::filesystem::path(
      NativeText(path, static_cast<const std::filesystem::path::string_type*>(nullptr)));
}

std::wstring PathFromFs(const std::filesystem::path& path) { return FromNative(path.native()); }

std::string ShownPath(std::wstring_view path) { return ToUtf8(ShownText(path)); }

}  // namespace kestova
