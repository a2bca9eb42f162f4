#include "platform/LoaderLock.h"

namespace kestova {
namespace {

constexpr std::size_t kLongestHolderText = 200;

}  // namespace

std::wstring HolderText(const std::wstring& who, unsigned long pid) {
  return who + L" (pid " + std::to_wstring(pid) + L")";
}

std::wstring CleanHolderText(std::wstring_view text) {
  std::wstring clean;
  for (const wchar_t c : text) {
    if (c == L'\n' || c == L'\r' || c == L'\0') break;
    if (c < L' ' || c == 0x7F) continue;
    clean += c;
    if (clean.size() >= kLongestHolderText) break;
  }
  return clean;
}

}  // namespace kestova
