/*
 * Builds the text that names a lock's holder and tidies one read back, cutting it after the
 * escaping so that the limit counts characters as shown.
 */
#include "platform/LoaderLock.h"

#include "platform/ShownText.h"

namespace kestova {
namespace {

constexpr std::size_t kLongestHolderText = 200;

}  // namespace

std::wstring HolderText(const std::wstring& who, unsigned long pid) {
  return who + L" (pid " + std::to_wstring(pid) + L")";
}

std::wstring CleanHolderText(std::wstring_view text) {
  // The length is given because the set itself holds a zero.
  const std::size_t end = text.find_first_of(std::wstring_view(L"\n\r\0", 3));
  std::wstring clean = ShownText(text.substr(0, end));
  if (clean.size() > kLongestHolderText) clean.resize(kLongestHolderText);
  return clean;
}

}  // namespace kestova
