#include <string>
#include <vector>

#include "platform/RegistryKey.h"
#include "platform/WideText.h"
#include "platform/posix/RegistryStore.h"

namespace kestova {
namespace {

// A key exists when it is stored or lies on the path of a stored key, as the registry's own
// ancestors do. The root itself always exists.
bool KeyExists(const posix::StoreContents& contents, const std::wstring& folded_path) {
  if (folded_path.empty()) return true;
  auto it = contents.keys.lower_bound(folded_path);
  if (it == contents.keys.end()) return false;
  if (it->first == folded_path) return true;
  return it->first.size() > folded_path.size() && it->first.starts_with(folded_path) &&
         it->first[folded_path.size()] == L'\\';
}

const posix::StoredValue* FindValue(const posix::StoreContents& contents,
                                    const std::wstring& folded_path, std::wstring_view name) {
  auto key = contents.keys.find(folded_path);
  if (key == contents.keys.end()) return nullptr;
  auto value = key->second.values.find(posix::FoldCase(name));
  return value == key->second.values.end() ? nullptr : &value->second;
}

}  // namespace

struct RegistryKey::Impl {
  RegistryRoot root = RegistryRoot::kNone;
  std::wstring path;         // normalized, as the caller spelled it
  std::wstring folded_path;  // comparison form
  bool open = false;
  // The access that the key was opened with: a created key has every right, an opened one only
  // those its mode asked for.
  bool can_set_value = false;
  std::wstring failure;

  std::optional<posix::StoredValue> Query(std::wstring_view name) const {
    if (!open) return std::nullopt;
    const std::optional<posix::StoreContents> contents = posix::LoadStore(root);
    if (!contents) return std::nullopt;
    const posix::StoredValue* value = FindValue(*contents, folded_path, name);
    if (value == nullptr) return std::nullopt;
    return *value;
  }
};

RegistryKey::RegistryKey(RegistryRoot root, std::wstring_view path, std::uint32_t mode) {
  if (root == RegistryRoot::kNone) return;
  try {
    auto impl = std::make_unique<Impl>();
    impl->root = root;
    impl->path = posix::NormalizeKeyPath(path);
    impl->folded_path = posix::FoldCase(impl->path);

    const std::optional<posix::StoreContents> contents = posix::LoadStore(root);
    if (!contents) impl->failure = posix::LastStoreFailure();
    if (contents && KeyExists(*contents, impl->folded_path)) {
      impl->open = true;
      impl->can_set_value = (mode & KeyModeWrite) != 0;
    } else if ((mode & KeyModeCreate) != 0) {
      // Another program may have created it meanwhile; then it is opened, not created again.
      impl->open = posix::UpdateStore(root, [&](posix::StoreContents& locked) {
        if (KeyExists(locked, impl->folded_path)) return false;
        posix::EnsureKey(locked, impl->path);
        return true;
      });
      impl->can_set_value = impl->open;
      impl->failure = impl->open ? std::wstring() : posix::LastStoreFailure();
    }
    impl_ = std::move(impl);
  } catch (...) {
    impl_.reset();
  }
}

RegistryKey::~RegistryKey() = default;

bool RegistryKey::IsOpen() const { return impl_ != nullptr && impl_->open; }

std::uint32_t RegistryKey::ReadDword(std::wstring_view name, std::uint32_t default_value) const {
  if (!IsOpen()) return default_value;
  try {
    const auto value = impl_->Query(name);
    // Data of another size is no DWORD: more would not fit the 4-byte buffer, less would leave
    // part of it undefined.
    if (!value || value->type != kRegDword || value->data.size() != 4) return default_value;
    return ReadLe32(value->data, 0);
  } catch (...) {
    return default_value;
  }
}

std::wstring RegistryKey::ReadString(std::wstring_view name) const {
  if (!IsOpen()) return {};
  try {
    const auto value = impl_->Query(name);
    if (!value) return {};
    if (value->type != kRegSz && value->type != kRegExpandSz && value->type != kRegMultiSz) {
      return {};
    }
    return RegistryStringFromBytes(value->data);
  } catch (...) {
    return {};
  }
}

bool RegistryKey::WriteString(std::wstring_view name, std::wstring_view text) {
  try {
    const std::u16string units = ToUtf16(text);
    // The terminating zero is stored too: (characters + 1) * 2 bytes.
    std::vector<std::uint8_t> bytes((units.size() + 1) * 2, 0);
    for (std::size_t i = 0; i < units.size(); ++i) {
      bytes[2 * i] = static_cast<std::uint8_t>(units[i] & 0xFF);
      bytes[2 * i + 1] = static_cast<std::uint8_t>(units[i] >> 8);
    }
    return WriteValue(name, kRegSz, bytes);
  } catch (...) {
    return false;
  }
}

bool RegistryKey::WriteValue(std::wstring_view name, std::uint32_t type,
                             std::span<const std::uint8_t> data) {
  if (!IsOpen() || !impl_->can_set_value) return false;
  try {
    const std::wstring value_name(name);
    const std::vector<std::uint8_t> bytes(data.begin(), data.end());
    const bool written = posix::UpdateStore(impl_->root, [&](posix::StoreContents& contents) {
      // Recreated if another program removed the key meanwhile.
      const std::wstring folded_path = posix::EnsureKey(contents, impl_->path);
      posix::StoredKey& key = contents.keys[folded_path];
      if (key.path.empty()) key.path = impl_->path;
      auto [it, inserted] = key.values.try_emplace(posix::FoldCase(value_name));
      if (inserted) it->second.name = value_name;  // the first spelling stays
      it->second.type = type;
      it->second.data = bytes;
      return true;
    });
    impl_->failure = written ? std::wstring() : posix::LastStoreFailure();
    return written;
  } catch (...) {
    return false;
  }
}

std::wstring RegistryKey::FailureText() const {
  if (impl_ == nullptr) return {};
  return impl_->failure;
}

bool RegistryKey::WriteDword(std::wstring_view name, std::uint32_t value) {
  std::uint8_t bytes[4];
  WriteLe32(bytes, 0, value);
  return WriteValue(name, kRegDword, bytes);
}

}  // namespace kestova
