/*
 * Replaces files through a temporary beside the target, reads regular files within a size limit,
 * and makes folder paths. A writer goes from Create through any number of Write calls to Commit,
 * which syncs the temporary and renames it over the target; Drop unlinks it instead. The open
 * descriptor, the temporary's path and the kept error carry the state between those calls, and a
 * closed descriptor or a kept error makes Commit give up. ReadInputFile judges the path before the
 * open and the descriptor after it, then reads from that same descriptor.
 */
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <optional>
#include <string>
#include <system_error>

#include "platform/HostPath.h"
#include "platform/SafeFile.h"
#include "platform/ShownText.h"
#include "platform/WideText.h"

namespace kestova {
namespace {

// Only a clash of names uses up a try; any other open error ends Create at once.
constexpr int kTemporaryTries = 100;
constexpr char kTemporaryLetters[] =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
// Less one for the literal's closing zero: 62 letters, so an index taken modulo this never puts a
// zero into a name.
constexpr std::size_t kTemporaryLetterCount = sizeof kTemporaryLetters - 1;
// The umask can only narrow this, and folders that are there already keep the mode they have.
constexpr mode_t kFolderMode = 0700;

// Takes the number as an argument because errno may change under later calls; callers save it
// before they run Drop or build texts.
std::wstring SystemReason(int error_number) {
  return FromUtf8(std::generic_category().message(error_number));
}

// A link shows up here only in a mode from lstat; stat has already followed it.
PathKind KindOfMode(mode_t mode) {
  if (S_ISREG(mode)) return PathKind::kRegular;
  if (S_ISDIR(mode)) return PathKind::kFolder;
  if (S_ISLNK(mode)) return PathKind::kLink;
  if (S_ISCHR(mode) || S_ISBLK(mode)) return PathKind::kDevice;
  if (S_ISFIFO(mode)) return PathKind::kFifo;
  if (S_ISSOCK(mode)) return PathKind::kSocket;
  return PathKind::kOther;
}

// The path's bytes for the system; false for a name the system would read only up to an inner
// zero (and so take for another file).
bool HostName(std::wstring_view path, std::string* name) {
  *name = PathToHost(path);
  return !name->empty() && name->find('\0') == std::string::npos;
}

// Six letters the next file beside the target is not likely to have: from the system's random
// source, else from the clock and a count (the exclusive create catches a clash either way).
std::string RandomLetters() {
  unsigned char random[6] = {};
  // Without blocking, the call fails instead of waiting for a random source that is not ready yet.
  // A short count is treated like a failure, and the fallback then overwrites all six bytes.
  if (::getrandom(random, sizeof random, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof random)) {
    static unsigned counter = 0;
    // The count sets apart two calls within one clock tick, the process id two processes.
    auto mix = static_cast<unsigned long long>(
                   std::chrono::steady_clock::now().time_since_epoch().count()) ^
               (static_cast<unsigned long long>(::getpid()) << 20) ^ ++counter;
    for (unsigned char& b : random) {
      b = static_cast<unsigned char>(mix);
      mix = mix * 6364136223846793005ull + 1442695040888963407ull;
      // The low bits of a product depend only on the low bits of its factors, so higher bits are
      // folded down before the next byte is taken.
      mix ^= mix >> 29;
    }
  }
  std::string letters;
  // Byte 200 gives index 14, the letter 'o'. As 256 is 4 * 62 + 8, the first eight letters come up
  // slightly more often, which a name that only has to be unused can bear.
  for (const unsigned char b : random) letters += kTemporaryLetters[b % kTemporaryLetterCount];
  return letters;
}

void SyncFolderOf(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  // "a.json" gives ".", "/a.json" gives "/" (the cut would leave an empty name), and "/x/a.json"
  // gives "/x".
  const std::string folder = slash == std::string::npos ? "."
                             : slash == 0               ? "/"
                                                        : name.substr(0, slash);
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);  // the rename lasts only once the folder is on disc; a failure changes nothing
  ::close(fd);
}

// A Create that failed for a reason of the system's.
std::unique_ptr<SafeOutputFile> CreateFailed(std::wstring* error, std::wstring* reason,
                                             std::wstring_view target, const std::wstring& why) {
  *error = CannotText(L"write", target, why);
  // The reason is optional, while `error` must point at a string.
  if (reason != nullptr) *reason = why;
  return nullptr;
}

}  // namespace

// Does not follow a link in the last part. kMissing is also the answer when the path could not be
// examined; `error` tells the cases apart, since it stays untouched for a path that simply is not
// there.
PathKind KindOfPath(std::wstring_view path, std::wstring* error) {
  std::string name;
  if (!HostName(path, &name)) {
    if (error != nullptr) *error = SystemReason(EINVAL);
    return PathKind::kMissing;
  }
  struct stat info {};
  if (::lstat(name.c_str(), &info) != 0) {
    if (error != nullptr && errno != ENOENT) *error = SystemReason(errno);
    return PathKind::kMissing;
  }
  return KindOfMode(info.st_mode);
}

std::unique_ptr<SafeOutputFile> SafeOutputFile::Create(std::wstring_view target,
                                                       std::wstring* error, std::uint32_t mode,
                                                       std::wstring* reason) {
  std::string name;
  if (!HostName(target, &name)) {
    return CreateFailed(error, reason, target, SystemReason(EINVAL));
  }
  // A refusal is no system error, so `reason` is left as the caller had it.
  if (std::wstring refusal = OutputRefusal(target); !refusal.empty()) {
    *error = std::move(refusal);
    return nullptr;
  }
  for (int tries = 0; tries < kTemporaryTries; ++tries) {
    // The same folder keeps the later rename within one file system, where it can replace the
    // target in one step.
    const std::string temporary = name + ".tmp-" + RandomLetters();
    int fd = -1;
    do {
      // Exclusive: never a file that is there already, nor one a link there points at.
      fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                  static_cast<mode_t>(mode));
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0) {
      return std::unique_ptr<SafeOutputFile>(
          new SafeOutputFile(std::wstring(target), PathFromHost(temporary), fd));
    }
    // New letters help only against a clash; a missing folder or a denied access would fail the
    // same way each time.
    if (errno != EEXIST) {
      return CreateFailed(error, reason, target, SystemReason(errno));
    }
  }
  return CreateFailed(error, reason, target, SystemReason(EEXIST));
}

void SafeOutputFile::Close() {
  if (handle_ < 0) return;
  ::close(static_cast<int>(handle_));  // a failed close leaves nothing to do
  // The system may hand the same number to another file, so it must not be closed twice. Write and
  // Commit also take the negative value as closed.
  handle_ = -1;
}

bool SafeOutputFile::Write(std::span<const std::uint8_t> bytes) {
  if (handle_ < 0)
    return Fail(CannotText(L"write", target_, SystemReason(EBADF)), SystemReason(EBADF));
  std::size_t done = 0;
  // The system may take fewer bytes than offered: if 4 of 10 are taken, the next call offers the
  // remaining 6. After a failure the temporary may hold part of the bytes, but the target is
  // untouched.
  while (done < bytes.size()) {
    const ssize_t wrote =
        ::write(static_cast<int>(handle_), bytes.data() + done, bytes.size() - done);
    if (wrote < 0) {
      if (errno == EINTR) continue;
      const int failure = errno;
      return Fail(CannotText(L"write", target_, SystemReason(failure)), SystemReason(failure));
    }
    done += static_cast<std::size_t>(wrote);
  }
  return true;
}

bool SafeOutputFile::Commit() {
  if (committed_) return true;
  // A kept error may mean that bytes are missing from the temporary, so it is discarded rather
  // than renamed into place.
  if (handle_ < 0 || !error_.empty()) {
    Drop();
    return Fail(CannotText(L"write", target_, SystemReason(EBADF)), SystemReason(EBADF));
  }
  const std::string temporary = PathToHost(temporary_);
  const std::string name = PathToHost(target_);
  // The data must reach the disc before the rename, or a crash could leave the target's name on
  // incomplete content. EINVAL means that the file does not support syncing, which does not stop
  // the commit.
  if (::fsync(static_cast<int>(handle_)) != 0 && errno != EINVAL) {
    const int failure = errno;
    Drop();
    return Fail(CannotText(L"write", target_, SystemReason(failure)), SystemReason(failure));
  }
  // Looked at again at the last moment: what took the target's place meanwhile is not replaced.
  if (std::wstring refusal = OutputRefusal(target_); !refusal.empty()) {
    Drop();
    return Fail(refusal, {});
  }
  if (::rename(temporary.c_str(), name.c_str()) != 0) {
    const int failure = errno;
    Drop();
    return Fail(CannotText(L"write", target_, SystemReason(failure)), SystemReason(failure));
  }
  // From here Drop does nothing, since the temporary's name no longer belongs to this object.
  committed_ = true;
  SyncFolderOf(name);
  return true;
}

void SafeOutputFile::Drop() {
  if (committed_) return;
  Close();
  if (!temporary_.empty()) {
    ::unlink(PathToHost(temporary_).c_str());
    // Forgetting the name keeps a second Drop from unlinking a file that has since been given it.
    temporary_.clear();
  }
}

namespace {

InputResult Failed(InputResult::Outcome outcome, std::wstring text) {
  InputResult result;
  result.outcome = outcome;
  result.error = std::move(text);
  return result;
}

// Why `info` is no file to read by `rules`, or none.
std::optional<std::wstring> InputRefusal(std::wstring_view path, const InputRules& rules,
                                         const struct stat& info) {
  // The kind comes first, because the size below counts readable bytes only for a regular file.
  if (!S_ISREG(info.st_mode)) return NotRegularText(path, KindOfMode(info.st_mode), false);
  if (rules.owned_by_us_or_root && info.st_uid != ::geteuid() && info.st_uid != 0) {
    return L"'" + ShownText(path) + L"' belongs to another user";
  }
  // A file of exactly the limit passes; with keep_tail a larger one passes too, and its start is
  // skipped later.
  if (!rules.keep_tail && static_cast<std::uint64_t>(info.st_size) > rules.limit) {
    return L"'" + ShownText(path) + L"' is larger than " + SizeText(rules.limit);
  }
  return std::nullopt;
}

// Reads what `fd` holds from `skipped` on, at most `room` bytes.
InputResult ReadOpened(int fd, std::wstring_view path, std::uint64_t skipped, std::uint64_t room) {
  if (skipped > 0 && ::lseek(fd, static_cast<off_t>(skipped), SEEK_SET) < 0) {
    return Failed(InputResult::Outcome::kFailed, CannotText(L"read", path, SystemReason(errno)));
  }
  InputResult result;
  std::string& bytes = result.content.bytes;
  char block[65536];
  // With room for 100000 bytes, the first read asks for 65536 and, if that is filled, the next for
  // 34464. The end of the file may come sooner and is no error.
  while (bytes.size() < room) {
    const std::uint64_t want = std::min<std::uint64_t>(sizeof block, room - bytes.size());
    const ssize_t got = ::read(fd, block, static_cast<std::size_t>(want));
    if (got < 0) {
      if (errno == EINTR) continue;
      return Failed(InputResult::Outcome::kFailed, CannotText(L"read", path, SystemReason(errno)));
    }
    if (got == 0) break;
    bytes.append(block, static_cast<std::size_t>(got));
  }
  result.outcome = InputResult::Outcome::kRead;
  result.content.skipped = skipped;
  return result;
}

}  // namespace

InputResult ReadInputFile(std::wstring_view path, const InputRules& rules) {
  std::string name;
  if (!HostName(path, &name)) {
    return Failed(InputResult::Outcome::kFailed, CannotText(L"read", path, SystemReason(EINVAL)));
  }
  // Judged before the open: opening a device or a FIFO may itself do something, or wait.
  struct stat before {};
  if ((rules.follow_link ? ::stat(name.c_str(), &before) : ::lstat(name.c_str(), &before)) != 0) {
    const int failure = errno;
    return Failed(
        failure == ENOENT ? InputResult::Outcome::kMissing : InputResult::Outcome::kFailed,
        CannotText(L"read", path, SystemReason(failure)));
  }
  if (auto refused = InputRefusal(path, rules, before)) {
    return Failed(InputResult::Outcome::kRefused, *refused);
  }
  int fd = -1;
  do {
    // Should a FIFO or a terminal have taken the name since the check, the open neither waits for
    // a writer nor gains a controlling terminal.
    fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC |
                                  (rules.follow_link ? 0 : O_NOFOLLOW));
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    const int failure = errno;
    // With O_NOFOLLOW this error says that the last part has become a link since lstat, so it
    // counts as a refusal. When links are followed it is an ordinary failure.
    if (failure == ELOOP && !rules.follow_link) {
      return Failed(InputResult::Outcome::kRefused, NotRegularText(path, PathKind::kLink, false));
    }
    return Failed(InputResult::Outcome::kFailed, CannotText(L"read", path, SystemReason(failure)));
  }
  // And again after it: the name may stand for another file by now.
  struct stat opened {};
  std::optional<std::wstring> refused;
  if (::fstat(fd, &opened) != 0) {
    refused = CannotText(L"read", path, SystemReason(errno));
  } else if (opened.st_dev != before.st_dev || opened.st_ino != before.st_ino) {
    // Device and inode together identify a file, whatever its name.
    refused = L"'" + ShownText(path) + L"' was replaced while it was opened";
  } else {
    // The same file may have grown or changed its owner since the first look.
    refused = InputRefusal(path, rules, opened);
  }
  if (refused) {
    ::close(fd);
    return Failed(InputResult::Outcome::kRefused, *refused);
  }
  const auto size = static_cast<std::uint64_t>(opened.st_size);
  // With keep_tail, a limit of 300 and a size of 1000, the first 700 bytes are skipped and at most
  // 300 read.
  const std::uint64_t skipped = rules.keep_tail && size > rules.limit ? size - rules.limit : 0;
  // One byte more than the limit tells a file that grew meanwhile from one that fits.
  InputResult result =
      ReadOpened(fd, path, skipped, rules.keep_tail ? rules.limit : rules.limit + 1);
  ::close(fd);
  if (result.outcome != InputResult::Outcome::kRead) return result;
  if (result.content.bytes.size() > rules.limit) {
    return Failed(InputResult::Outcome::kRefused,
                  L"'" + ShownText(path) + L"' is larger than " + SizeText(rules.limit));
  }
  // The file may have grown after fstat: a size of 10 there and 12 bytes read give 12.
  result.content.size = std::max<std::uint64_t>(size, skipped + result.content.bytes.size());
  return result;
}

// Folders made before a failure stay in place.
bool MakeFolders(std::wstring_view folder, std::wstring* error) {
  std::string name;
  if (!HostName(folder, &name)) {
    *error = CannotText(L"make the folder", folder, SystemReason(EINVAL));
    return false;
  }
  // Each part from the top: the missing ones are made, those there must be folders (a link to a
  // folder is one).
  std::size_t at = 0;
  for (;;) {
    // "/a/b" yields "/a", then the whole name, as the search starts past the first character. A
    // doubled slash only repeats a folder that is already there.
    at = name.find('/', at + 1);
    const std::string part = name.substr(0, at);
    if (!part.empty() && part != "/") {
      // EEXIST also covers another process making the folder at the same moment; the stat below
      // then decides whether it really is a folder.
      if (::mkdir(part.c_str(), kFolderMode) != 0 && errno != EEXIST) {
        *error = CannotText(L"make the folder", PathFromHost(part), SystemReason(errno));
        return false;
      }
      struct stat info {};
      if (::stat(part.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        *error = CannotText(L"make the folder", PathFromHost(part), SystemReason(ENOTDIR));
        return false;
      }
    }
    // Tested after the part is handled, so that the last one, which has no slash after it, is made
    // too.
    if (at == std::string::npos) return true;
  }
}

}  // namespace kestova
