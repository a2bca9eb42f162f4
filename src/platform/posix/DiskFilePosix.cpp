#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/DiskFile.h"
#include "platform/HostPath.h"
#include "platform/WideText.h"
#include "platform/WindowsError.h"
#include "platform/posix/ErrnoMapping.h"

namespace kestova {
namespace {

// CreateFileW's dispositions that DiskFile.h does not name; callers may still pass them.
constexpr std::uint32_t kCreateNew = 1;
constexpr std::uint32_t kOpenAlways = 4;
constexpr std::uint32_t kTruncateExisting = 5;
constexpr std::uint32_t kGenericAll = 0x10000000u;

// Files the tool creates are the user's own; the umask narrows this further.
constexpr mode_t kCreatedFileMode = 0666;

bool IsSpecial(mode_t mode) {
  return S_ISCHR(mode) || S_ISBLK(mode) || S_ISFIFO(mode) || S_ISSOCK(mode);
}

int OpenFlags(std::uint32_t access, std::uint32_t disposition, bool* valid) {
  *valid = true;
  const bool read = (access & (DiskFile::kGenericRead | kGenericAll)) != 0;
  const bool write = (access & (DiskFile::kGenericWrite | kGenericAll)) != 0;
  int flags = O_CLOEXEC;
  if (read && write) {
    flags |= O_RDWR;
  } else if (write) {
    flags |= O_WRONLY;
  } else {
    flags |= O_RDONLY;
  }
  switch (disposition) {
    case kCreateNew:
      return flags | O_CREAT | O_EXCL;
    case DiskFile::kCreateAlways:
      return flags | O_CREAT | O_TRUNC;
    case DiskFile::kOpenExisting:
      return flags;
    case kOpenAlways:
      return flags | O_CREAT;
    case kTruncateExisting:
      return flags | O_TRUNC;
    default:
      *valid = false;
      return flags;
  }
}

}  // namespace

// POSIX has no mandatory share modes, so the share mode is accepted and not enforced; the flags
// and attributes have no POSIX counterpart either. The path is opened as given: the long-path
// form is a Windows matter.
bool DiskFile::Open(std::wstring_view path, std::uint32_t desired_access,
                    std::uint32_t /*share_mode*/, std::uint32_t creation_disposition,
                    std::uint32_t /*flags_and_attributes*/) {
  Close();  // a second Open must not leak the first descriptor
  bool valid = false;
  const int flags = OpenFlags(desired_access, creation_disposition, &valid);
  if (!valid) {
    error_ = win_error::kInvalidParameter;
    SetLastWindowsError(error_);
    return false;
  }
  const std::string name = PathToHost(path);
  if (name.find('\0') != std::string::npos) {
    error_ = win_error::kInvalidName;
    SetLastWindowsError(error_);
    return false;
  }
  // A device, a FIFO or a socket is no disc file: refused before it is opened (which could wait
  // or do something of its own), as Windows refuses a folder.
  struct stat named {};
  if (::stat(name.c_str(), &named) == 0 && IsSpecial(named.st_mode)) {
    error_ = win_error::kAccessDenied;
    SetLastWindowsError(error_);
    return false;
  }
  int fd = -1;
  do {
    // Never waits, should something else have taken the name's place meanwhile.
    fd = ::open(name.c_str(), flags | O_NONBLOCK | O_NOCTTY, kCreatedFileMode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    error_ = posix::SetLastWindowsErrorFromErrno(errno);
    return false;
  }
  // A directory opens on POSIX but is no file to read; refuse it as the system would.
  struct stat info {};
  if (::fstat(fd, &info) == 0 && (S_ISDIR(info.st_mode) || IsSpecial(info.st_mode))) {
    ::close(fd);
    error_ = S_ISDIR(info.st_mode) ? posix::SetLastWindowsErrorFromErrno(EISDIR)
                                   : win_error::kAccessDenied;
    SetLastWindowsError(error_);
    return false;
  }
  // Reads of a disc file wait as they should.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  handle_ = fd;
  return true;
}

bool DiskFile::Read(void* buffer, std::uint32_t count, std::uint32_t* bytes_read) {
  if (bytes_read != nullptr) *bytes_read = 0;
  if (!IsOpen()) {
    error_ = win_error::kInvalidHandle;
    SetLastWindowsError(error_);
    return false;
  }
  if (buffer == nullptr && count > 0) {
    error_ = win_error::kNoaccess;
    SetLastWindowsError(error_);
    return false;
  }
  // A synchronous file read fills the buffer unless the end of the file comes first, so short
  // reads of read() are continued.
  auto* out = static_cast<unsigned char*>(buffer);
  std::uint32_t total = 0;
  while (total < count) {
    const ssize_t got = ::read(static_cast<int>(handle_), out + total, count - total);
    if (got < 0) {
      if (errno == EINTR) continue;
      error_ = posix::SetLastWindowsErrorFromErrno(errno);
      if (bytes_read != nullptr) *bytes_read = total;
      return false;
    }
    if (got == 0) break;
    total += static_cast<std::uint32_t>(got);
  }
  if (bytes_read != nullptr) *bytes_read = total;
  return true;
}

std::int64_t DiskFile::Size() {
  if (!IsOpen()) {
    error_ = win_error::kInvalidHandle;
    SetLastWindowsError(error_);
    return -1;
  }
  struct stat info {};
  if (::fstat(static_cast<int>(handle_), &info) != 0) {
    error_ = posix::SetLastWindowsErrorFromErrno(errno);
    return -1;
  }
  return static_cast<std::int64_t>(info.st_size);
}

std::wstring DiskFile::ErrorText() const { return WindowsErrorText(error_); }

void DiskFile::Close() {
  if (!IsOpen()) return;
  // A failed close is ignored; retrying it after EINTR could close a descriptor reused meanwhile.
  ::close(static_cast<int>(handle_));
  handle_ = kInvalidHandle;
}

}  // namespace kestova
