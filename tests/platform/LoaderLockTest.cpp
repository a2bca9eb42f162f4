// The loader's lock between programs: one holder at a time, a holder that names itself, and a
// lock that is free again when its holder lets go.
#include <gtest/gtest.h>

#include <string>

#include "fixtures/TempDirectory.h"
#include "platform/LoaderLock.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace kestova::testing {
namespace {

unsigned long ThisProcess() {
#ifdef _WIN32
  return GetCurrentProcessId();
#else
  return static_cast<unsigned long>(getpid());
#endif
}

TEST(LoaderLockTest, OneHolderAtATimeWhoNamesItself) {
  for (const std::wstring& place :
       {LoaderLock::MachinePlace(), LoaderLock::SettingsStorePlace(L"virtual-4200")}) {
    LoaderLock::Attempt first = LoaderLock::TryTake(place, L"kestova offsets restore");
    ASSERT_NE(first.lock, nullptr) << first.error;

    const LoaderLock::Attempt second = LoaderLock::TryTake(place, L"kestova status");
    EXPECT_EQ(second.lock, nullptr);
    EXPECT_TRUE(second.held_by_other);
    EXPECT_EQ(second.holder,
              L"kestova offsets restore (pid " + std::to_wstring(ThisProcess()) + L")");
    EXPECT_TRUE(second.error.empty());

    // Another loader's lock is another lock.
    const LoaderLock::Attempt other = LoaderLock::TryTake(place + L"-se3", L"kestova status");
    EXPECT_NE(other.lock, nullptr) << other.error;

    first.lock.reset();
    const LoaderLock::Attempt after = LoaderLock::TryTake(place, L"kestova status");
    EXPECT_NE(after.lock, nullptr) << after.error;
  }
}

TEST(LoaderLockTest, AHolderTextFromOutsideIsOneShortPrintableLine) {
  EXPECT_EQ(CleanHolderText(L"kestova status (pid 7)\nsecond line"), L"kestova status (pid 7)");
  EXPECT_EQ(CleanHolderText(L"a\x1b[31mb\tc"), L"a\\x1b[31mb\\x09c");
  EXPECT_EQ(CleanHolderText(std::wstring(500, L'x')).size(), 200u);
}

#ifndef _WIN32
// A lock file in a folder that cannot be written is no holder: the caller is told why, and may go
// on unguarded.
TEST(LoaderLockTest, ALockThatCannotBeMadeIsAnErrorNotAHolder) {
  testing_support::TempDirectory folder;
  const std::wstring place = (folder.path() / "not-a-folder").wstring();
  {
    std::FILE* file = std::fopen((folder.path() / "not-a-folder").c_str(), "w");
    std::fclose(file);
  }
  const LoaderLock::Attempt attempt = LoaderLock::TryTake(place + L"/kestova-loader.lock", L"me");
  EXPECT_EQ(attempt.lock, nullptr);
  EXPECT_FALSE(attempt.held_by_other);
  EXPECT_NE(attempt.error.find(L"kestova-loader.lock"), std::wstring::npos) << attempt.error;
}
#endif

}  // namespace
}  // namespace kestova::testing
