// The drive values copied to the default user, the rules per model key. (The drive dialog's Ok
// runs the copy: its own tests show that.)
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "fixtures/IsolatedRegistry.h"
#include "platform/RegistryKey.h"
#include "steps/DriveValuesCopy.h"
#ifndef _WIN32
#include "platform/posix/RegistryStore.h"
#endif

namespace kestova::testing {
namespace {

constexpr wchar_t kSe3Key[] = L"Software\\Kestova\\RobotLib\\Kestova SE-3";
constexpr wchar_t k4200Key[] = L"Software\\Kestova\\RobotLib\\Kestova 4200 Series";
constexpr wchar_t kDefaultSe3Key[] = L".DEFAULT\\Software\\Kestova\\RobotLib\\Kestova SE-3";
constexpr wchar_t kDefault4200Key[] = L".DEFAULT\\Software\\Kestova\\RobotLib\\Kestova 4200 Series";

void WriteString(RegistryRoot root, const wchar_t* path, const wchar_t* name,
                 const std::wstring& value) {
  RegistryKey key(root, path, RegistryKey::KeyModeWrite | RegistryKey::KeyModeCreate);
  ASSERT_TRUE(key.IsOpen());
  ASSERT_TRUE(key.WriteString(name, value));
}

// The copy rules per model key: what the current user holds decides what the default user
// receives.
TEST(DriveValuesCopyTest, CopiesDriveValuesToTheDefaultUser) {
  if (!IsolatedRegistry::Isolated()) GTEST_SKIP() << "needs a registry of its own";
  const struct {
    const char* name;
    std::optional<std::wstring> se3_drive0;
    std::optional<std::wstring> drive0_4200;
    std::optional<std::wstring> drive1_4200;
    bool se3_written;
    bool k4200_written;
  } cases[] = {
      {"all set", L"E:", L"F:", L"G:", true, true},
      {"4200 Drive01 missing", std::nullopt, L"F:", std::nullopt, false, true},
      {"4200 only Drive01", std::nullopt, std::nullopt, L"G:", false, true},
      {"empty SE-3 value", L"", std::nullopt, std::nullopt, false, false},
      {"nothing", std::nullopt, std::nullopt, std::nullopt, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    IsolatedRegistry registry;
    auto store = [](const wchar_t* key, const wchar_t* name,
                    const std::optional<std::wstring>& value) {
      if (value) WriteString(RegistryRoot::kCurrentUser, key, name, *value);
    };
    store(kSe3Key, L"Drive00", c.se3_drive0);
    store(k4200Key, L"Drive00", c.drive0_4200);
    store(k4200Key, L"Drive01", c.drive1_4200);
    CopyDriveValuesToDefaultUser();

    RegistryKey se3(RegistryRoot::kUsers, kDefaultSe3Key, RegistryKey::KeyModeRead);
    EXPECT_EQ(se3.IsOpen(), c.se3_written);
    if (c.se3_written) {
      EXPECT_EQ(se3.ReadString(L"Drive00"), c.se3_drive0.value_or(L""));
    }
    RegistryKey k4200(RegistryRoot::kUsers, kDefault4200Key, RegistryKey::KeyModeRead);
    EXPECT_EQ(k4200.IsOpen(), c.k4200_written);
    if (!c.k4200_written) continue;
    EXPECT_EQ(k4200.ReadString(L"Drive00"), c.drive0_4200.value_or(L""));
    EXPECT_EQ(k4200.ReadString(L"Drive01"), c.drive1_4200.value_or(L""));
#ifndef _WIN32
    // Both are written as strings, also the one that was missing: the stored value itself, as an
    // empty string and a missing value read alike through RegistryKey.
    const auto stored = posix::LoadStore(RegistryRoot::kUsers);
    ASSERT_TRUE(stored.has_value());
    const auto key = stored->keys.find(posix::FoldCase(posix::NormalizeKeyPath(kDefault4200Key)));
    ASSERT_NE(key, stored->keys.end());
    for (const wchar_t* name : {L"Drive00", L"Drive01"}) {
      const auto value = key->second.values.find(posix::FoldCase(name));
      ASSERT_NE(value, key->second.values.end());
      EXPECT_EQ(value->second.type, std::uint32_t{kRegSz});
    }
#endif
  }
}

}  // namespace
}  // namespace kestova::testing
