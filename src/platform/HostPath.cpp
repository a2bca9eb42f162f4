#include "platform/HostPath.h"

#include "platform/ShownText.h"
#include "platform/WideText.h"

namespace kestova {
namespace {

// The first of the code points that carry a byte that is no part of a UTF-8 character.
constexpr char32_t kEscapedByteBase = 0xDC00;
constexpr char32_t kFirstEscapedByte = 0xDC80;
constexpr char32_t kLastEscapedByte = 0xDCFF;

bool IsSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// The length of the UTF-8 character that starts at `at`, with its code point; 0 when the bytes
// there are none (overlong, a surrogate, past U+10FFFF, cut off).
std::size_t DecodeUtf8(std::string_view bytes, std::size_t at, char32_t* c) {
  const auto b0 = static_cast<unsigned char>(bytes[at]);
  std::size_t length = 0;
  char32_t value = 0;
  char32_t lowest = 0;
  if (b0 < 0x80) {
    *c = b0;
    return 1;
  }
  if ((b0 & 0xE0) == 0xC0) {
    length = 2;
    value = b0 & 0x1F;
    lowest = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    length = 3;
    value = b0 & 0x0F;
    lowest = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    length = 4;
    value = b0 & 0x07;
    lowest = 0x10000;
  } else {
    return 0;
  }
  if (at + length > bytes.size()) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    const auto b = static_cast<unsigned char>(bytes[at + k]);
    if ((b & 0xC0) != 0x80) return 0;
    value = (value << 6) | (b & 0x3F);
  }
  if (value < lowest || value > 0x10FFFF || IsSurrogate(value)) return 0;
  *c = value;
  return length;
}

void AppendWide(std::wstring& out, char32_t c) {
  if constexpr (sizeof(wchar_t) == 2) {
    if (c >= 0x10000) {
      c -= 0x10000;
      out.push_back(static_cast<wchar_t>(0xD800 + (c >> 10)));
      out.push_back(static_cast<wchar_t>(0xDC00 + (c & 0x3FF)));
      return;
    }
  }
  out.push_back(static_cast<wchar_t>(c));
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

}  // namespace

std::wstring PathFromHost(std::string_view bytes) {
  std::wstring path;
  path.reserve(bytes.size());
  std::size_t at = 0;
  while (at < bytes.size()) {
    char32_t c = 0;
    const std::size_t length = DecodeUtf8(bytes, at, &c);
    if (length == 0) {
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
          c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
          ++i;
        }
      }
    }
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
  return std::filesystem::path(
      NativeText(path, static_cast<const std::filesystem::path::string_type*>(nullptr)));
}

std::wstring PathFromFs(const std::filesystem::path& path) { return FromNative(path.native()); }

std::string ShownPath(std::wstring_view path) { return ToUtf8(ShownText(path)); }

}  // namespace kestova
