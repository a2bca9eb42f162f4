#include "platform/RegistryKey.h"

#include "platform/WideText.h"

namespace kestova {

// The last UTF-16 unit of the data is taken to be the terminator whether or not it is zero, and
// an odd final byte is no unit at all; inner zeros (REG_MULTI_SZ separators) are kept.
std::wstring RegistryStringFromBytes(std::span<const std::uint8_t> data) {
  const std::size_t units = data.size() / 2;
  if (units < 2) return {};
  std::u16string text(units - 1, u'\0');
  for (std::size_t i = 0; i < text.size(); ++i) {
    text[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
  }
  return FromUtf16(text);
}

}  // namespace kestova
