#include "binding/LastTrace.h"

#include <string>
#include <system_error>

#include "platform/RegistryKey.h"

namespace kestova {
namespace {

constexpr wchar_t kSupportKey[] = L"Software\\Kestova\\Kestova Utilities\\Support";
constexpr wchar_t kLastTraceValue[] = L"LastTrace";

}  // namespace

void RememberLastTrace(const std::filesystem::path& file) {
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(file, error);
  if (error) absolute = file;
  // A trace that cannot be remembered is still written: the report then goes without it.
  RegistryKey key(RegistryRoot::kCurrentUser, kSupportKey,
                  RegistryKey::KeyModeWrite | RegistryKey::KeyModeCreate);
  if (key.IsOpen()) key.WriteString(kLastTraceValue, absolute.wstring());
}

std::optional<std::filesystem::path> LastTrace() {
  const RegistryKey key(RegistryRoot::kCurrentUser, kSupportKey, RegistryKey::KeyModeRead);
  if (!key.IsOpen()) return std::nullopt;
  const std::wstring file = key.ReadString(kLastTraceValue);
  if (file.empty()) return std::nullopt;
  return std::filesystem::path(file);
}

}  // namespace kestova
