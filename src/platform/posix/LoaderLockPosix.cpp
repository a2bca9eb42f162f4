#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/LoaderLock.h"
#include "platform/WideText.h"
#include "platform/posix/RegistryStore.h"

namespace kestova {
namespace {

constexpr char kLockFolderVariable[] = "KESTOVA_LOCK_DIR";
constexpr char kMachineLockFile[] = "kestova-loader.lock";
// Every user of the loader must be able to take the machine's lock: a technician's window, a
// monitoring job's user.
constexpr mode_t kSharedMode = 0666;
constexpr std::size_t kHolderRoom = 512;

class PosixLoaderLock final : public LoaderLock {
 public:
  explicit PosixLoaderLock(int fd) : fd_(fd) {}
  ~PosixLoaderLock() override { ::close(fd_); }  // the kernel lets go of the lock with it
  PosixLoaderLock(const PosixLoaderLock&) = delete;
  PosixLoaderLock& operator=(const PosixLoaderLock&) = delete;

 private:
  int fd_;
};

bool IsFolder(const char* path) {
  struct stat info {};
  return ::stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

// An existing lock file is opened as it is: in a shared sticky folder the kernel refuses to
// create-open a file another user made (protected_regular), though it opens it plainly.
// A file another user made without write rights for others still locks: read-only (its holder text
// then stays as that user left it).
int OpenLockFile(const std::string& path) {
  for (int tries = 0; tries < 2; ++tries) {
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0 && errno == EACCES) fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd >= 0 || errno != ENOENT) return fd;
    const int made =
        ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, kSharedMode);
    if (made >= 0) {
      ::fchmod(made, kSharedMode);  // past the umask
      return made;
    }
    if (errno != EEXIST) return -1;
  }
  return -1;
}

std::wstring ReadHolder(int fd) {
  std::array<char, kHolderRoom> text{};
  const ssize_t got = ::pread(fd, text.data(), text.size() - 1, 0);
  if (got <= 0) return {};
  return CleanHolderText(FromUtf8(std::string(text.data(), static_cast<std::size_t>(got))));
}

void WriteHolder(int fd, const std::wstring& who) {
  const std::string text = ToUtf8(HolderText(who, static_cast<unsigned long>(::getpid()))) + '\n';
  // What others read of the holder is a courtesy: a lock whose text could not be written holds.
  if (::ftruncate(fd, 0) == 0) {
    [[maybe_unused]] const ssize_t written = ::pwrite(fd, text.data(), text.size(), 0);
  }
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
  return FromUtf8((folder / kMachineLockFile).string());
}

std::wstring LoaderLock::SettingsStorePlace(std::wstring_view name) {
  const std::string file = ToUtf8(std::wstring(name)) + ".lock";
  if (const char* named = std::getenv(kLockFolderVariable); named != nullptr && *named != '\0') {
    return FromUtf8((std::filesystem::path(named) / file).string());
  }
  const std::filesystem::path store = RegistryStoreDirectory();
  if (store.empty()) return {};
  return FromUtf8((store / file).string());
}

LoaderLock::Attempt LoaderLock::TryTake(const std::wstring& place, const std::wstring& who) {
  Attempt attempt;
  if (place.empty()) {
    attempt.error = L"no folder for the lock is known";
    return attempt;
  }
  const std::string path = ToUtf8(place);
  std::error_code ignored;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
  const int fd = OpenLockFile(path);
  if (fd < 0) {
    attempt.error = L"cannot open '" + place + L"': " + FromUtf8(std::strerror(errno));
    return attempt;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    if (error == EWOULDBLOCK) {
      attempt.held_by_other = true;
      attempt.holder = ReadHolder(fd);
    } else {
      attempt.error = L"cannot lock '" + place + L"': " + FromUtf8(std::strerror(error));
    }
    ::close(fd);
    return attempt;
  }
  WriteHolder(fd, who);
  attempt.lock = std::make_unique<PosixLoaderLock>(fd);
  return attempt;
}

}  // namespace kestova
