#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/HostPath.h"
#include "platform/LoaderLock.h"
#include "platform/SafeFile.h"
#include "platform/ShownText.h"
#include "platform/WideText.h"
#include "platform/posix/RegistryStore.h"

namespace kestova {
namespace {

constexpr char kLockFolderVariable[] = "KESTOVA_LOCK_DIR";
constexpr char kMachineLockFile[] = "kestova-loader.lock";
// Every user may read who holds the loader and lock the file; only its maker writes it.
constexpr mode_t kLockFileMode = 0644;
constexpr std::size_t kHolderRoom = 512;
// A lock file that another holder removed between our open and our lock is looked for again.
constexpr int kTakeTries = 8;

std::wstring Reason(int error_number) {
  return FromUtf8(std::generic_category().message(error_number));
}

std::wstring Quoted(const std::string& path) { return L"'" + ShownText(PathFromHost(path)) + L"'"; }

// The lock's file, removed by its holder when it lets go (so that the next holder makes and owns
// its own), but only while the name is still this file's.
class PosixLoaderLock final : public LoaderLock {
 public:
  PosixLoaderLock(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  ~PosixLoaderLock() override {
    struct stat held {};
    struct stat named {};
    if (::fstat(fd_, &held) == 0 && ::lstat(path_.c_str(), &named) == 0 &&
        held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
      ::unlink(path_.c_str());
    }
    ::close(fd_);  // the kernel lets go of the lock with it
  }
  PosixLoaderLock(const PosixLoaderLock&) = delete;
  PosixLoaderLock& operator=(const PosixLoaderLock&) = delete;

 private:
  int fd_;
  std::string path_;
};

bool IsFolder(const char* path) {
  struct stat info {};
  return ::stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

std::wstring UserName(uid_t uid) {
  passwd entry{};
  passwd* found = nullptr;
  std::vector<char> buffer(16384);
  if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_name != nullptr && *found->pw_name != '\0') {
    return ShownText(PathFromHost(found->pw_name));
  }
  return L"uid " + std::to_wstring(uid);
}

std::wstring ReadHolder(int fd) {
  std::array<char, kHolderRoom> text{};
  const ssize_t got = ::pread(fd, text.data(), text.size() - 1, 0);
  if (got <= 0) return {};
  return CleanHolderText(PathFromHost(std::string(text.data(), static_cast<std::size_t>(got))));
}

void WriteHolder(int fd, const std::wstring& who) {
  const std::string text = ToUtf8(HolderText(who, static_cast<unsigned long>(::getpid()))) + '\n';
  // What others read of the holder is a courtesy: a lock whose text could not be written holds.
  if (::ftruncate(fd, 0) == 0) {
    [[maybe_unused]] const ssize_t written = ::pwrite(fd, text.data(), text.size(), 0);
  }
}

// Why the lock's folder is no safe place for it, or nothing: it must be a folder that only its
// owner (root or this user) can change, or one that others may write but not take files of
// another's from (sticky, as /run/lock and /tmp are).
std::wstring FolderProblem(const std::string& folder) {
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0) {
    return L"cannot use the folder " + Quoted(folder) + L": " + Reason(errno);
  }
  if (!S_ISDIR(info.st_mode)) return Quoted(folder) + L" is no folder";
  const bool others_write = (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
  if ((info.st_uid != 0 && info.st_uid != ::geteuid()) ||
      (others_write && (info.st_mode & S_ISVTX) == 0)) {
    return L"the folder " + Quoted(folder) + L" may be changed by other users";
  }
  return {};
}

// Opens the file at `path` for the lock, making it when it is missing; `made` says whether this
// call made it. -1 with errno when neither worked. An existing file is opened as it is: in a
// shared sticky folder the kernel refuses to create-open a file another user made
// (protected_regular), though it opens it plainly; read-only when it is another user's, which
// still locks. Nothing waits on a FIFO, no link is followed.
int OpenLockFile(const std::string& path, bool* made) {
  constexpr int kFlags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
  *made = false;
  int fd = ::open(path.c_str(), O_RDWR | kFlags);
  if (fd < 0 && errno == EACCES) fd = ::open(path.c_str(), O_RDONLY | kFlags);
  if (fd >= 0 || errno != ENOENT) return fd;
  fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | kFlags, kLockFileMode);
  if (fd >= 0) *made = true;
  return fd;
}

}  // namespace

std::wstring LoaderLock::MachinePlace() {
  std::filesystem::path folder;
  if (const char* named = std::getenv(kLockFolderVariable); named != nullptr && *named != '\0') {
    folder = named;
  } else if (IsFolder("/run/lock")) {
    folder = "/run/lock";
  } else {
    std::error_code error;
    folder = std::filesystem::temp_directory_path(error);
    if (error) folder = "/tmp";
  }
  return PathFromFs(folder / kMachineLockFile);
}

std::wstring LoaderLock::SettingsStorePlace(std::wstring_view name) {
  const std::string file = ToUtf8(std::wstring(name)) + ".lock";
  if (const char* named = std::getenv(kLockFolderVariable); named != nullptr && *named != '\0') {
    return PathFromFs(std::filesystem::path(named) / file);
  }
  const std::filesystem::path store = RegistryStoreDirectory();
  if (store.empty()) return {};
  return PathFromFs(store / file);
}

LoaderLock::Attempt LoaderLock::TryTake(const std::wstring& place, const std::wstring& who) {
  Attempt attempt;
  if (place.empty()) {
    attempt.error = L"no folder for the lock is known";
    return attempt;
  }
  const std::string path = PathToHost(place);
  const std::string folder = FsPath(place).parent_path().native();
  if (!folder.empty() && !IsFolder(folder.c_str())) {
    std::wstring error;
    if (!MakeFolders(PathFromHost(folder), &error)) {
      attempt.error = Quoted(path) + L": " + error;
      return attempt;
    }
  }
  if (std::wstring problem = FolderProblem(folder.empty() ? "." : folder); !problem.empty()) {
    attempt.error = std::move(problem);
    return attempt;
  }
  for (int tries = 0; tries < kTakeTries; ++tries) {
    bool made = false;
    const int fd = OpenLockFile(path, &made);
    if (fd < 0) {
      const int failure = errno;
      if (failure == ENOENT || failure == EEXIST) continue;  // removed or made meanwhile
      attempt.error = failure == ELOOP ? NotRegularText(place, PathKind::kLink, false)
                      : failure == EISDIR
                          ? NotRegularText(place, PathKind::kFolder, false)
                          : L"cannot open " + Quoted(path) + L": " + Reason(failure);
      return attempt;
    }
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
      ::close(fd);
      attempt.error = NotRegularText(place, KindOfPath(place), false);
      return attempt;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int failure = errno;
      if (failure == EWOULDBLOCK) {
        attempt.held_by_other = true;
        attempt.holder = ReadHolder(fd);
        attempt.holder_user = UserName(opened.st_uid);
        attempt.held_by_other_user = opened.st_uid != ::geteuid();
        const auto now = std::chrono::system_clock::now();
        const auto since = std::chrono::system_clock::from_time_t(opened.st_mtime);
        attempt.held_for = std::max(std::chrono::seconds(0),
                                    std::chrono::duration_cast<std::chrono::seconds>(now - since));
      } else {
        attempt.error = L"cannot lock " + Quoted(path) + L": " + Reason(failure);
      }
      ::close(fd);
      return attempt;
    }
    // Ours, as long as the name still is this file's: its holder may have removed it between
    // the open and the lock.
    struct stat named {};
    if (::lstat(path.c_str(), &named) != 0 || named.st_dev != opened.st_dev ||
        named.st_ino != opened.st_ino) {
      ::close(fd);
      continue;
    }
    // A file another user left behind (its holder ended without removing it): replaced by one of
    // our own where we may, so that the owner others see is the holder. Where we may not (a
    // non-root user and root's file in a sticky folder), the lock still holds; its text then
    // stays the last holder's.
    const bool ours = opened.st_uid == ::geteuid();
    if (!ours && !made && ::unlink(path.c_str()) == 0) {
      ::close(fd);
      continue;
    }
    if (ours) {
      ::fchmod(fd, kLockFileMode);  // also a file of ours that an earlier version left writable
      WriteHolder(fd, who);
    }
    attempt.lock = std::make_unique<PosixLoaderLock>(fd, path);
    return attempt;
  }
  attempt.error = L"cannot lock " + Quoted(path) + L": " + Reason(EAGAIN);
  return attempt;
}

}  // namespace kestova
