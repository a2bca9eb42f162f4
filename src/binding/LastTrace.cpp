/*
 * Writes and reads back one per-user settings value, so that a later run, perhaps started in
 * another folder, can find the trace.
 */
#include "binding/LastTrace.h"

#include <string>
#include <system_error>

#include "platform/HostPath.h"
#include "platform/RegistryKey.h"

namespace kestova {
namespace {

constexpr wchar_t kSupportKey[] = L"Software\\Kestova\\Kestova Utilities\\Support";
constexpr wchar_t kLastTraceValue[] = L"LastTrace";

}  // namespace

bool RememberLastTrace(std::wstring_view file, std::wstring* failure) {
  std::error_code error;
  // With /srv/job as the current folder, "t.log" is kept as "/srv/job/t.log"; if that cannot be
  // worked out, the path is kept as given.
  const std::filesystem::path absolute = std::filesystem::absolute(FsPath(file), error);
  const std::wstring kept = error ? std::wstring(file) : PathFromFs(absolute);
  // A trace that cannot be remembered is still written: the report then goes without it.
  RegistryKey key(RegistryRoot::kCurrentUser, kSupportKey,
                  RegistryKey::KeyModeWrite | RegistryKey::KeyModeCreate);
  if (key.IsOpen() && key.WriteString(kLastTraceValue, kept)) return true;
  // Reached when the key did not open as well as when the write failed.
  if (failure != nullptr) *failure = key.FailureText();
  return false;
}

std::optional<std::wstring> LastTrace() {
  const RegistryKey key(RegistryRoot::kCurrentUser, kSupportKey, RegistryKey::KeyModeRead);
  if (!key.IsOpen()) return std::nullopt;
  std::wstring file = key.ReadString(kLastTraceValue);
  // An empty text counts as no trace, so callers never get an empty path.
  if (file.empty()) return std::nullopt;
  return file;
}

}  // namespace kestova
