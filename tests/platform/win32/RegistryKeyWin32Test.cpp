#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/RegistryKey.h"

namespace kestova {
namespace {

// Unique to the run: runs that share one registry (one machine, one Wine prefix) must neither see
// nor delete each other's keys.
const std::wstring kTestKey = L"Software\\KestovaTest\\Run-" +
                              std::to_wstring(GetCurrentProcessId()) + L"-" +
                              std::to_wstring(GetTickCount64());
// The same under the default user's profile, a machine-wide root, as the drive values are copied.
const std::wstring kDefaultUserTestKey = L".DEFAULT\\" + kTestKey;

// Removes the key with everything under it, and its parent when no other run's key is left there
// (a key with subkeys is not deleted).
void DeleteKeyAndTree(HKEY root, const std::wstring& path) {
  RegDeleteTreeW(root, path.c_str());
  RegDeleteKeyW(root, path.c_str());
  RegDeleteKeyW(root, path.substr(0, path.rfind(L'\\')).c_str());
}

// Each test starts and ends without the test keys.
class RegistryKeyWin32Test : public ::testing::Test {
 protected:
  void SetUp() override { TearDown(); }
  void TearDown() override {
    DeleteKeyAndTree(HKEY_CURRENT_USER, kTestKey);
    DeleteKeyAndTree(HKEY_USERS, kDefaultUserTestKey);
  }

  static bool KeyExists(const std::wstring& path) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
      return false;
    }
    RegCloseKey(key);
    return true;
  }

  // Stores a value with the registry's own function, so that reads are checked against what the
  // system holds rather than against RegistryKey's writing.
  static void SetRaw(const wchar_t* name, DWORD type, const std::vector<std::uint8_t>& bytes) {
    // The system counts a terminator in when the caller left it out and a zero character follows
    // the data; a non-zero guard after the bytes keeps an unterminated value as given.
    std::vector<std::uint8_t> guarded = bytes;
    guarded.insert(guarded.end(), {0xFF, 0xFF, 0xFF, 0xFF});
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kTestKey.c_str(), 0, nullptr,
                              REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const LSTATUS status =
        RegSetValueExW(key, name, 0, type, guarded.data(), static_cast<DWORD>(bytes.size()));
    RegCloseKey(key);
    ASSERT_EQ(status, ERROR_SUCCESS);
  }
};

std::vector<std::uint8_t> Utf16Bytes(std::wstring_view text) {
  std::vector<std::uint8_t> bytes;
  for (wchar_t c : text) {
    bytes.push_back(static_cast<std::uint8_t>(c & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  return bytes;
}

TEST_F(RegistryKeyWin32Test, WrittenValuesReadBackAfterReopening) {
  // Non-ASCII and a surrogate pair: the byte count must be in UTF-16 units, not characters.
  const std::wstring folder = L"C:\\Firmware\\\u00e9t\u00e9 \U0001D11E";
  struct Case {
    RegistryRoot root;
    HKEY system_root;
    const std::wstring& path;
  };
  // A created key is asked for the rights its mode needs, no more; they must do for writing and
  // reading back, under the user's root and a machine-wide one.
  const Case cases[] = {{RegistryRoot::kCurrentUser, HKEY_CURRENT_USER, kTestKey},
                        {RegistryRoot::kUsers, HKEY_USERS, kDefaultUserTestKey}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path.begin(), c.path.end()));
    const std::wstring path = c.path + L"\\Drives";
    {
      RegistryKey key(c.root, path, RegistryKey::KeyModeWrite | RegistryKey::KeyModeCreate);
      ASSERT_TRUE(key.IsOpen());
      EXPECT_TRUE(key.WriteString(L"Folder", folder));
      EXPECT_TRUE(key.WriteDword(L"Drive Count", 0x01020304u));
      EXPECT_EQ(key.ReadString(L"Folder"), folder) << "the created key reads too";
    }

    HKEY raw = nullptr;
    ASSERT_EQ(RegOpenKeyExW(c.system_root, path.c_str(), 0, KEY_READ, &raw), ERROR_SUCCESS);
    DWORD type = 0;
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExW(raw, L"Folder", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    RegCloseKey(raw);
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(size, (folder.size() + 1) * 2) << "the terminating zero is stored too";

    RegistryKey key(c.root, path, RegistryKey::KeyModeRead);
    ASSERT_TRUE(key.IsOpen());
    EXPECT_EQ(key.ReadString(L"Folder"), folder);
    EXPECT_EQ(key.ReadDword(L"Drive Count", 7), 0x01020304u);
    EXPECT_EQ(key.ReadDword(L"Missing", 7), 7u);
    EXPECT_EQ(key.ReadString(L"Missing"), L"");
  }
}

TEST_F(RegistryKeyWin32Test, OnlyTheCreateModeCreatesAMissingKey) {
  const std::wstring path = kTestKey + L"\\Missing";
  for (const std::uint32_t mode :
       {std::uint32_t{RegistryKey::KeyModeRead}, std::uint32_t{RegistryKey::KeyModeWrite}}) {
    SCOPED_TRACE(mode);
    RegistryKey key(RegistryRoot::kCurrentUser, path, mode);
    EXPECT_FALSE(key.IsOpen());
    EXPECT_FALSE(key.WriteString(L"Name", L"text"));
    EXPECT_FALSE(key.WriteDword(L"Number", 1));
    EXPECT_EQ(key.ReadDword(L"Number", 42), 42u);
    EXPECT_EQ(key.ReadString(L"Name"), L"");
    EXPECT_FALSE(KeyExists(path));
  }
  RegistryKey created(RegistryRoot::kCurrentUser, path, RegistryKey::KeyModeCreate);
  EXPECT_TRUE(created.IsOpen());
  EXPECT_TRUE(KeyExists(path));
}

TEST_F(RegistryKeyWin32Test, RootsAreTheirRegistryRoots) {
  SetRaw(L"Marker", REG_DWORD, {1, 0, 0, 0});
  struct Case {
    RegistryRoot root;
    const wchar_t* path;
    bool opens;
  };
  // Each path exists under its own root only, so a root mapped to another one shows.
  const Case cases[] = {
      {RegistryRoot::kCurrentUser, kTestKey.c_str(), true},
      {RegistryRoot::kLocalMachine, L"SYSTEM\\CurrentControlSet\\Control", true},
      {RegistryRoot::kUsers, L".DEFAULT", true},
      {RegistryRoot::kCurrentUser, L".DEFAULT", false},
      {RegistryRoot::kNone, kTestKey.c_str(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(c.root) << " " << c.path);
    RegistryKey key(c.root, c.path, RegistryKey::KeyModeRead);
    EXPECT_EQ(key.IsOpen(), c.opens);
  }
  RegistryKey none(RegistryRoot::kNone, kTestKey,
                   RegistryKey::KeyModeWrite | RegistryKey::KeyModeCreate);
  EXPECT_FALSE(none.IsOpen());
}

TEST_F(RegistryKeyWin32Test, ReadsFollowTheTypeAndSizeRules) {
  struct Case {
    const wchar_t* name;
    DWORD type;
    std::vector<std::uint8_t> bytes;
    std::wstring text;    // ReadString
    std::uint32_t dword;  // ReadDword with default 99
  };
  auto with = [](std::vector<std::uint8_t> bytes, std::initializer_list<std::uint8_t> more) {
    bytes.insert(bytes.end(), more);
    return bytes;
  };
  const Case cases[] = {
      {L"Text", REG_SZ, Utf16Bytes(std::wstring(L"abc\0", 4)), L"abc", 99},
      {L"Empty", REG_SZ, {}, L"", 99},
      {L"OneZero", REG_SZ, {0, 0}, L"", 99},
      // Stored without a terminator by another program: the last unit is a character, kept.
      {L"Unterminated", REG_SZ, Utf16Bytes(L"ab"), L"ab", 99},
      // An odd size: the buffer must still hold the last byte, which is no unit of the text.
      {L"OddSize", REG_SZ, with(Utf16Bytes(L"ab"), {'c'}), L"ab", 99},
      {L"OddSizeAfterTerminator", REG_SZ, with(Utf16Bytes(std::wstring(L"ab\0", 3)), {'c'}), L"ab",
       99},
      {L"ThreeBytes", REG_SZ, {'a', 0, 0}, L"", 99},
      {L"Expand", REG_EXPAND_SZ, Utf16Bytes(std::wstring(L"%TEMP%\\fw\0", 10)), L"%TEMP%\\fw", 99},
      {L"Multi", REG_MULTI_SZ, Utf16Bytes(std::wstring(L"a\0b\0\0", 5)), std::wstring(L"a\0b\0", 4),
       99},
      {L"Binary", REG_BINARY, Utf16Bytes(std::wstring(L"ab\0", 3)), L"", 99},
      {L"Number", REG_DWORD, {4, 3, 2, 1}, L"", 0x01020304u},
      {L"NumberAsBinary", REG_BINARY, {4, 3, 2, 1}, L"", 99},
  };
  for (const Case& c : cases) SetRaw(c.name, c.type, c.bytes);

  RegistryKey key(RegistryRoot::kCurrentUser, kTestKey, RegistryKey::KeyModeRead);
  ASSERT_TRUE(key.IsOpen());
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::string(c.name, c.name + wcslen(c.name)));
    EXPECT_EQ(key.ReadString(c.name), c.text);
    EXPECT_EQ(key.ReadDword(c.name, 99), c.dword);
  }
}

}  // namespace
}  // namespace kestova
