#include "platform/RegistryKey.h"

#include <mutex>
#include <utility>

#include "platform/WideText.h"

namespace kestova {
namespace {

std::mutex notice_mutex;
RegistryNoticeHandler notice_handler;

}  // namespace

void SetRegistryNoticeHandler(RegistryNoticeHandler handler) {
  std::lock_guard lock(notice_mutex);
  notice_handler = std::move(handler);
}

void TellRegistryNotice(const std::wstring& text) {
  RegistryNoticeHandler handler;
  {
    std::lock_guard lock(notice_mutex);
    handler = notice_handler;
  }
  // Outside the lock: a handler may itself use the store, or set another handler.
  if (handler) handler(text);
}

// Other programs do not always store the terminator, so the last UTF-16 unit goes only when it is
// zero: dropping it blindly would cut the last character off such a value. An odd final byte is no
// unit at all; inner zeros (REG_MULTI_SZ separators) are kept.
std::wstring RegistryStringFromBytes(std::span<const std::uint8_t> data) {
  const std::size_t units = data.size() / 2;
  if (units < 2) return {};
  std::u16string text(units, u'\0');
  for (std::size_t i = 0; i < text.size(); ++i) {
    text[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
  }
  if (text.back() == u'\0') text.pop_back();
  return FromUtf16(text);
}

}  // namespace kestova
