// The loader's lock file on POSIX as a careful tool that runs as root handles it: made by its
// holder, who is named by the system's owner of it, removed when it is let go, and never made where
// a link, a folder, a FIFO or a device stands or in a folder that others may change.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "fixtures/OtherUserLock.h"
#include "fixtures/PathKinds.h"
#include "fixtures/TempDirectory.h"
#include "platform/HostPath.h"
#include "platform/LoaderLock.h"

namespace kestova::testing {
namespace {

using testing_support::TempDirectory;

std::wstring ThisUser() {
  const passwd* entry = ::getpwuid(::geteuid());
  return entry != nullptr ? PathFromHost(entry->pw_name) : L"uid " + std::to_wstring(::geteuid());
}

TEST(LoaderLockPosixTest, ALockIsMadeOnlyWhereNothingElseStands) {
  const struct {
    MadeKind kind;
    bool taken;
    const char* error;
  } cases[] = {
      {MadeKind::kMissing, true, ""},
      // A file a holder left behind when it was killed: free, and taken over.
      {MadeKind::kRegular, true, ""},
      {MadeKind::kFolder, false, "is a folder, not a regular file"},
      {MadeKind::kLinkToFile, false, "is a link, not a regular file"},
      {MadeKind::kDanglingLink, false, "is a link, not a regular file"},
      {MadeKind::kDevice, false, "is a device, not a regular file"},
      {MadeKind::kFifo, false, "is a FIFO, not a regular file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(MadeKindName(c.kind));
    TempDirectory folder;
    if (!MakePathOfKind(folder.path(), "kestova-loader.lock", c.kind)) {
      GTEST_SKIP() << "needs root for mknod";
    }
    const std::filesystem::path file = folder.path() / "kestova-loader.lock";
    LoaderLock::Attempt attempt = LoaderLock::TryTake(PathFromFs(file), L"kestova status");
    EXPECT_EQ(attempt.lock != nullptr, c.taken) << ShownPath(attempt.error);
    EXPECT_FALSE(attempt.held_by_other);
    EXPECT_NE(ShownPath(attempt.error).find(c.error), std::string::npos)
        << ShownPath(attempt.error);
    if (!c.taken) {
      EXPECT_TRUE(StillAsMade(folder.path(), "kestova-loader.lock", c.kind));
      continue;
    }
    // The holder's own file, which others may read but not write, with its name in it...
    struct stat info {};
    ASSERT_EQ(::lstat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, ::geteuid());
    EXPECT_EQ(info.st_mode & 07777, 0644u);
    EXPECT_EQ(ReadWhole(file).rfind("kestova status (pid ", 0), 0u);
    // ... gone when it lets go.
    attempt.lock.reset();
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(file)));
  }
}

TEST(LoaderLockPosixTest, AFolderThatOthersMayChangeHoldsNoLock) {
  TempDirectory folder;
  const std::filesystem::path open_to_all = folder.path() / "open";
  const std::filesystem::path sticky = folder.path() / "sticky";
  std::filesystem::create_directory(open_to_all);
  std::filesystem::create_directory(sticky);
  ASSERT_EQ(::chmod(open_to_all.c_str(), 0777), 0);
  ASSERT_EQ(::chmod(sticky.c_str(), 01777), 0);  // as /run/lock and /tmp are
  const LoaderLock::Attempt refused =
      LoaderLock::TryTake(PathFromFs(open_to_all / "kestova-loader.lock"), L"kestova status");
  EXPECT_EQ(refused.lock, nullptr);
  EXPECT_EQ(ShownPath(refused.error),
            "the folder '" + open_to_all.string() + "' may be changed by other users");
  EXPECT_TRUE(std::filesystem::is_empty(open_to_all));
  const LoaderLock::Attempt taken =
      LoaderLock::TryTake(PathFromFs(sticky / "kestova-loader.lock"), L"kestova status");
  EXPECT_NE(taken.lock, nullptr) << ShownPath(taken.error);
}

// The holder is named by the user the system says owns the lock's file, however it names itself,
// with how long it has held the loader by that file's time.
TEST(LoaderLockPosixTest, AHolderIsNamedWithItsUserAndHowLongItHeldTheLoader) {
  TempDirectory folder;
  const std::wstring place = PathFromFs(folder.path() / "kestova-loader.lock");
  LoaderLock::Attempt first = LoaderLock::TryTake(place, L"kestova clean");
  ASSERT_NE(first.lock, nullptr) << ShownPath(first.error);
  const std::filesystem::path file = folder.path() / "kestova-loader.lock";
  const timespec two_hours_ago[2] = {{::time(nullptr) - 7200, 0}, {::time(nullptr) - 7200, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), two_hours_ago, 0), 0);
  const LoaderLock::Attempt second = LoaderLock::TryTake(place, L"kestova status");
  EXPECT_EQ(second.lock, nullptr);
  EXPECT_TRUE(second.held_by_other);
  EXPECT_EQ(second.holder.rfind(L"kestova clean (pid ", 0), 0u);
  EXPECT_EQ(second.holder_user, ThisUser());
  EXPECT_FALSE(second.held_by_other_user);
  ASSERT_TRUE(second.held_for.has_value());
  EXPECT_GE(second.held_for->count(), 7200);
  EXPECT_LT(second.held_for->count(), 7300);
}

// As root: a file another user left behind is replaced by one of our own, so that whoever looks
// next sees the holder's user; one another user holds is named by that user.
TEST(LoaderLockPosixTest, AnotherUsersLockIsTheirsToHoldAndNotOursToKeep) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to be another user";
  TempDirectory folder;
  const std::filesystem::path shared = folder.path() / "run-lock";
  std::filesystem::create_directory(shared);
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  const std::filesystem::path file = shared / "kestova-loader.lock";
  const std::wstring place = PathFromFs(file);

  MakePathOfKind(shared, "kestova-loader.lock", MadeKind::kRegular);
  ASSERT_EQ(::chown(file.c_str(), OtherUserLock::kUser, OtherUserLock::kUser), 0);
  {
    const LoaderLock::Attempt taken = LoaderLock::TryTake(place, L"Kestova Utilities");
    ASSERT_NE(taken.lock, nullptr) << ShownPath(taken.error);
    struct stat info {};
    ASSERT_EQ(::lstat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 0u);
    EXPECT_EQ(ReadWhole(file).rfind("Kestova Utilities (pid ", 0), 0u);
  }

  // Another user's program holds it, and says it is something it is not.
  const OtherUserLock other(place, L"kestova firmware");
  ASSERT_TRUE(other.Held());
  const LoaderLock::Attempt found = LoaderLock::TryTake(place, L"kestova status");
  EXPECT_TRUE(found.held_by_other);
  EXPECT_EQ(found.holder.rfind(L"kestova firmware (pid ", 0), 0u);
  EXPECT_EQ(found.holder_user, L"uid " + std::to_wstring(OtherUserLock::kUser));
  EXPECT_TRUE(found.held_by_other_user);
}

}  // namespace
}  // namespace kestova::testing
