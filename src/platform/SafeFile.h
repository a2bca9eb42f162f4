#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kestova {

// Every file the tool writes or reads goes through here, with the rules of a careful tool that runs
// as root: a file is written beside its target and takes the target's place only when that is
// absent or a regular file (a device, a FIFO, a folder or a link is refused, never written into or
// followed); a file is read only when it is a regular file, without waiting on it and up to a size.
// Paths are as HostPath.h carries them. Failures are texts that name the path (shown escaped) and
// the system's reason; nothing throws.

// What lies at a path, as the system tells it without following a link at its last part.
enum class PathKind { kMissing, kRegular, kFolder, kLink, kDevice, kFifo, kSocket, kOther };
// kMissing also when the system could not tell; its reason then goes in `error`.
PathKind KindOfPath(std::wstring_view path, std::wstring* error = nullptr);
// "a folder", "a link", "a device", "a FIFO", ...: what a refusal names.
const wchar_t* PathKindWords(PathKind kind);

// Why `target` may not be written: empty when it is absent or a regular file, else "'x' is a
// device; only a regular file is written over".
std::wstring OutputRefusal(std::wstring_view target);

// One output file, made as a fresh temporary beside its target ("<target>.tmp-XXXXXX", created
// exclusively, so never a file that is there nor one a link there points at; on POSIX with the
// mode asked for, less the umask), and put in the target's place by Commit. Dropped when it goes
// uncommitted, so that a failed or stopped writer leaves the target as it was. An archive, a
// trace and the settings store are written through it alike.
class SafeOutputFile {
 public:
  // Files anyone may read, as the user's umask allows (a report, a trace, a saved file).
  static constexpr std::uint32_t kUsualMode = 0666;
  // The tool's own files (the settings store).
  static constexpr std::uint32_t kPrivateMode = 0600;

  // Refuses a target that is neither absent nor a regular file (OutputRefusal), or a temporary
  // that cannot be made: null, with the text in `error`, and in `reason` (when given) the
  // system's reason alone, empty for a refusal.
  static std::unique_ptr<SafeOutputFile> Create(std::wstring_view target, std::wstring* error,
                                                std::uint32_t mode = kUsualMode,
                                                std::wstring* reason = nullptr);
  ~SafeOutputFile();
  SafeOutputFile(const SafeOutputFile&) = delete;
  SafeOutputFile& operator=(const SafeOutputFile&) = delete;

  // Writes all of `bytes` at the end of the file; false, with Error() set, when the system took
  // less. Before and after Commit alike: a trace goes on in the file at its target.
  bool Write(std::span<const std::uint8_t> bytes);
  bool Write(std::string_view text);

  // Flushes the file to disc, looks at the target again and puts the file in its place; the
  // folder's entry is flushed too. False, with Error() set and the temporary removed, when any of
  // that failed (also when the target became a device, a folder or a link meanwhile).
  bool Commit();
  // Removes the temporary (before Commit): the target stays as it was.
  void Drop();

  bool Committed() const { return committed_; }
  const std::wstring& Target() const { return target_; }
  const std::wstring& TemporaryPath() const { return temporary_; }
  // The text of the first failure: "cannot write 'x': No space left on device"; and the
  // system's reason alone ("No space left on device"), empty when the failure was no system's.
  const std::wstring& Error() const { return error_; }
  const std::wstring& Reason() const { return reason_; }

 private:
  SafeOutputFile(std::wstring target, std::wstring temporary, std::intptr_t handle);
  bool Fail(const std::wstring& text, const std::wstring& reason);
  void Close();

  std::wstring target_;
  std::wstring temporary_;
  std::intptr_t handle_;  // a file descriptor on POSIX, a HANDLE on Windows
  bool committed_ = false;
  std::wstring error_;
  std::wstring reason_;
};

// What reading a file asks for.
struct InputRules {
  // The most bytes read: a larger file is refused, or with `keep_tail` its last `limit` bytes
  // are read.
  std::uint64_t limit = 0;
  bool keep_tail = false;
  // A link at the last part of the path: followed for a file the user named (a firmware file, a
  // saved offsets file), refused for the tool's own files.
  bool follow_link = true;
  // Read only a file of the running user's or the administrator's (root's) own (a path the tool
  // kept, which someone else may have replaced since).
  bool owned_by_us_or_root = false;
};

struct InputContent {
  std::string bytes;
  std::uint64_t size = 0;     // the file's whole size
  std::uint64_t skipped = 0;  // with keep_tail, the bytes before those read
};

struct InputResult {
  enum class Outcome { kRead, kMissing, kRefused, kFailed };
  Outcome outcome = Outcome::kFailed;
  InputContent content;  // kRead
  // Otherwise: "cannot read 'x': No such file or directory", "'x' is a FIFO, not a regular file",
  // "'x' is larger than 1 MiB", "'x' belongs to another user".
  std::wstring error;
};

// Reads a regular file by `rules`. Anything else (a folder, a device, a FIFO) is refused before it
// is opened, and again after the open (which never waits), so that nothing blocks on it or reads
// it without end.
InputResult ReadInputFile(std::wstring_view path, const InputRules& rules);

// "12 MiB" or "1000 bytes": a limit as refusals name it.
std::wstring SizeText(std::uint64_t bytes);

// Makes `folder` and every folder above it that is missing, each for the running user alone
// (0700 on POSIX): the tool's folders hold its settings and locks. False, with the text in `error`,
// when one could not be made or is no folder.
bool MakeFolders(std::wstring_view folder, std::wstring* error);

// The texts of the refusals, shared by the backends.
std::wstring CannotText(const wchar_t* verb, std::wstring_view path, const std::wstring& reason);
std::wstring NotRegularText(std::wstring_view path, PathKind kind, bool written);

}  // namespace kestova
