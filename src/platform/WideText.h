#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kestova {

// Texts are std::wstring throughout, as on Windows. UTF-16 appears only at byte boundaries (the
// robot library's records and buffers, the Windows API); these helpers are the only crossings.
// A lone surrogate becomes U+FFFD, but for those that carry a path's bytes (HostPath.h), which
// UTF-16 keeps as they are and UTF-8 writes as U+FFFD.

std::u16string ToUtf16(std::wstring_view text);
std::wstring FromUtf16(std::u16string_view text);
std::string ToUtf8(std::wstring_view text);
std::wstring FromUtf8(std::string_view text);

// The NUL-terminated UTF-16LE text that starts at byte `offset` of `bytes`. Stops at the end of
// the block when no terminator comes first; an offset past the end gives an empty text.
std::wstring ReadUtf16LeText(std::span<const std::uint8_t> bytes, std::size_t offset);

// Writes `text` as UTF-16LE with a terminating NUL at byte `offset`, cut so that the text and its
// terminator stay inside the block. Returns false when the text had to be cut.
bool WriteUtf16LeText(std::span<std::uint8_t> bytes, std::size_t offset, std::wstring_view text);

// Little-endian 32-bit values inside byte blocks.
std::uint32_t ReadLe32(std::span<const std::uint8_t> bytes, std::size_t offset);
void WriteLe32(std::span<std::uint8_t> bytes, std::size_t offset, std::uint32_t value);

}  // namespace kestova
