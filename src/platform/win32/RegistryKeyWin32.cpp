#include <windows.h>

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "platform/RegistryKey.h"
#include "platform/WindowsError.h"

namespace kestova {
namespace {

// kNone maps to null, which the constructor takes as a request to stay closed.
HKEY RootHandle(RegistryRoot root) {
  switch (root) {
    case RegistryRoot::kCurrentUser:
      return HKEY_CURRENT_USER;
    case RegistryRoot::kLocalMachine:
      return HKEY_LOCAL_MACHINE;
    case RegistryRoot::kUsers:
      return HKEY_USERS;
    case RegistryRoot::kNone:
      break;
  }
  return nullptr;
}

const wchar_t* RootName(RegistryRoot root) {
  switch (root) {
    case RegistryRoot::kCurrentUser:
      return L"HKEY_CURRENT_USER";
    case RegistryRoot::kLocalMachine:
      return L"HKEY_LOCAL_MACHINE";
    case RegistryRoot::kUsers:
      return L"HKEY_USERS";
    case RegistryRoot::kNone:
      break;
  }
  return L"";
}

bool IsTextType(DWORD type) {
  return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

}  // namespace

struct RegistryKey::Impl {
  HKEY key = nullptr;
  bool open = false;
  std::wstring name;  // the root's name and the path, for failures
  std::wstring failure;

  bool Failed(const wchar_t* verb, LSTATUS status) {
    failure = std::wstring(L"cannot ") + verb + L" the registry key '" + name + L"'";
    const std::wstring reason = WindowsErrorText(static_cast<WindowsErrorCode>(status));
    if (!reason.empty()) failure += L": " + reason;
    return false;
  }
};

RegistryKey::RegistryKey(RegistryRoot root, std::wstring_view path, std::uint32_t mode)
    : impl_(new (std::nothrow) Impl) {
  const HKEY root_key = RootHandle(root);
  if (impl_ == nullptr || root_key == nullptr) return;

  REGSAM access = KEY_READ;
  if ((mode & KeyModeWrite) != 0) access |= KEY_SET_VALUE;
  if ((mode & KeyModeCreate) != 0) access |= KEY_CREATE_SUB_KEY;

  const std::wstring name(path);
  impl_->name = std::wstring(RootName(root)) + L"\\" + name;
  const LSTATUS opened = RegOpenKeyExW(root_key, name.c_str(), 0, access, &impl_->key);
  if (opened == ERROR_SUCCESS) {
    impl_->open = true;
    return;
  }
  impl_->key = nullptr;
  if ((mode & KeyModeCreate) == 0) {
    impl_->Failed(L"open", opened);
    return;
  }
  // The same rights as the open asked for: full access would fail under a machine-wide root for
  // anyone but an administrator, and would hand more to the handle than this key is used for.
  const LSTATUS created =
      RegCreateKeyExW(root_key, name.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr,
                      &impl_->key, nullptr);
  if (created == ERROR_SUCCESS) {
    impl_->open = true;
  } else {
    impl_->key = nullptr;
    impl_->Failed(L"create", created);
  }
}

RegistryKey::~RegistryKey() {
  if (IsOpen()) RegCloseKey(impl_->key);
}

bool RegistryKey::IsOpen() const { return impl_ != nullptr && impl_->open; }

std::uint32_t RegistryKey::ReadDword(std::wstring_view name, std::uint32_t default_value) const {
  if (!IsOpen()) return default_value;
  const std::wstring value_name(name);
  DWORD type = REG_NONE;
  DWORD data = 0;
  // Goes in as the room available, 4 bytes: a longer value makes the query fail and the default is
  // returned.
  DWORD size = sizeof data;
  // The type test matters even when the size fits: a one-character REG_SZ with its terminator is
  // also 4 bytes and would otherwise come back as a number.
  if (RegQueryValueExW(impl_->key, value_name.c_str(), nullptr, &type,
                       reinterpret_cast<BYTE*>(&data), &size) != ERROR_SUCCESS ||
      type != REG_DWORD) {
    return default_value;
  }
  return data;
}

std::wstring RegistryKey::ReadString(std::wstring_view name) const {
  if (!IsOpen()) return {};
  const std::wstring value_name(name);
  DWORD type = REG_NONE;
  DWORD size = 0;
  // With no buffer this query yields just the type and the size in bytes, so other types are
  // turned away before anything is allocated.
  if (RegQueryValueExW(impl_->key, value_name.c_str(), nullptr, &type, nullptr, &size) !=
          ERROR_SUCCESS ||
      !IsTextType(type)) {
    return {};
  }
  // Whole wide characters that hold every reported byte, also an odd last one.
  std::vector<wchar_t> buffer((size + 1) / 2);
  // `size` comes back as the bytes really copied, so a value that shrank since the first query is
  // converted at its new length.
  if (RegQueryValueExW(impl_->key, value_name.c_str(), nullptr, nullptr,
                       reinterpret_cast<BYTE*>(buffer.data()), &size) != ERROR_SUCCESS) {
    return {};
  }
  // The registry does not guarantee a terminating zero in stored text, so the conversion gets a
  // byte count.
  return RegistryStringFromBytes(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(buffer.data()), size));
}

bool RegistryKey::WriteString(std::wstring_view name, std::wstring_view text) {
  if (!IsOpen()) return false;
  const std::wstring value_name(name);
  const std::wstring data(text);
  // The terminating zero is stored too, as readers of REG_SZ expect.
  const DWORD bytes = static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t));
  const LSTATUS status = RegSetValueExW(impl_->key, value_name.c_str(), 0, REG_SZ,
                                        reinterpret_cast<const BYTE*>(data.c_str()), bytes);
  if (status != ERROR_SUCCESS) return impl_->Failed(L"write", status);
  impl_->failure.clear();
  return true;
}

bool RegistryKey::WriteValue(std::wstring_view name, std::uint32_t type,
                             std::span<const std::uint8_t> data) {
  if (!IsOpen()) return false;
  const std::wstring value_name(name);
  const LSTATUS status = RegSetValueExW(impl_->key, value_name.c_str(), 0, type, data.data(),
                                        static_cast<DWORD>(data.size()));
  if (status != ERROR_SUCCESS) return impl_->Failed(L"write", status);
  impl_->failure.clear();
  return true;
}

std::wstring RegistryKey::FailureText() const {
  return impl_ != nullptr ? impl_->failure : std::wstring();
}

bool RegistryKey::WriteDword(std::wstring_view name, std::uint32_t value) {
  std::uint8_t bytes[sizeof value];
  std::memcpy(bytes, &value, sizeof value);  // REG_DWORD is little-endian, as the host
  return WriteValue(name, REG_DWORD, bytes);
}

}  // namespace kestova
