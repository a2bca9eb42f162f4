#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace kestova {

// The registry's root keys that the tool uses. kNone stands for a null root: nothing is opened.
enum class RegistryRoot { kNone, kCurrentUser, kLocalMachine, kUsers };

// Registry value types, with the Windows numbers.
enum RegistryValueType : std::uint32_t {
  kRegNone = 0,
  kRegSz = 1,
  kRegExpandSz = 2,
  kRegBinary = 3,
  kRegDword = 4,
  kRegMultiSz = 7,
};

// Owns one open registry key: the Windows registry on Windows, a small file store on POSIX (one
// file per root key under the user's configuration directory). Never throws.
class RegistryKey {
 public:
  enum KeyMode : std::uint32_t {
    KeyModeRead = 1,    // KEY_READ, which every mode includes
    KeyModeWrite = 2,   // adds KEY_SET_VALUE
    KeyModeCreate = 4,  // adds KEY_CREATE_SUB_KEY; the key is created when it does not open
  };

  RegistryKey(RegistryRoot root, std::wstring_view path, std::uint32_t mode);
  ~RegistryKey();
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;

  bool IsOpen() const;

  // The value's data when it exists and is a REG_DWORD; the default otherwise.
  std::uint32_t ReadDword(std::wstring_view name, std::uint32_t default_value) const;

  // The value's text when it is a REG_SZ, REG_EXPAND_SZ or REG_MULTI_SZ: the stored characters
  // less the final one when that is the terminating zero; values of fewer than 4 bytes give an
  // empty text.
  std::wstring ReadString(std::wstring_view name) const;

  // Stores a REG_SZ value including its terminating zero. True on success.
  bool WriteString(std::wstring_view name, std::wstring_view text);

  // Stores raw bytes with a type (tests and the virtual loader write DWORDs and odd values).
  bool WriteValue(std::wstring_view name, std::uint32_t type, std::span<const std::uint8_t> data);
  bool WriteDword(std::wstring_view name, std::uint32_t value);

  // Why this key's last open, create or write failed, with the place of the settings and the
  // system's reason ("cannot write '/home/al/.config/kestova-utilities/registry/
  // HKEY_CURRENT_USER.json': No space left on device"); empty when none failed.
  std::wstring FailureText() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The ReadString size rule on raw value bytes, shared by the backends: the size / 2 UTF-16
// characters of the data, less the last one when it is zero; empty below 4 bytes.
std::wstring RegistryStringFromBytes(std::span<const std::uint8_t> data);

// What the settings store did on its own that the user must hear of, once, when it happens: a
// damaged settings file moved aside (naming where it went), a store that stayed locked. One line
// each, told on the thread that used the store. Without a handler (the default) nobody is told.
using RegistryNoticeHandler = std::function<void(const std::wstring& text)>;
void SetRegistryNoticeHandler(RegistryNoticeHandler handler);
// Tells the handler, if there is one; for the backends.
void TellRegistryNotice(const std::wstring& text);

}  // namespace kestova
