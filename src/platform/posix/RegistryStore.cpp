#include "platform/posix/RegistryStore.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iterator>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <system_error>

#include "platform/HostPath.h"
#include "platform/SafeFile.h"
#include "platform/ShownText.h"
#include "platform/WideText.h"
#include "platform/posix/StoreTexts.h"

namespace kestova {
namespace {

using Json = nlohmann::json;

constexpr char kDirectoryVariable[] = "KESTOVA_REGISTRY_DIR";
constexpr char kStoreSubfolder[] = "kestova-utilities/registry";
constexpr char kKeysField[] = "keys";
constexpr char kTypeField[] = "type";
constexpr char kDataField[] = "data";
// The store holds the user's settings: nobody else needs to read it.
constexpr mode_t kPrivateFileMode = 0600;

// Guards the two settings below, not the store's contents; those are guarded between processes and
// threads by StoreLock.
std::mutex directory_mutex;
std::filesystem::path directory_override;
Pauses* lock_pauses = nullptr;  // null: real time

// The mutex covers only the choice of clock. The reference is used after it is released, so a
// clock passed to SetRegistryStorePauses must outlive any wait that has already begun.
Pauses& LockPauses() {
  static SystemPauses real_time;
  std::lock_guard lock(directory_mutex);
  return lock_pauses != nullptr ? *lock_pauses : real_time;
}

std::filesystem::path DefaultDirectory() {
  // This directory is used exactly as given, while the two choices below append kStoreSubfolder. A
  // variable that is set but empty counts as unset.
  if (const char* dir = std::getenv(kDirectoryVariable); dir != nullptr && *dir != '\0') {
    return dir;
  }
  // A relative XDG_CONFIG_HOME is invalid and must be ignored.
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && config[0] == '/') {
    return std::filesystem::path(config) / kStoreSubfolder;
  }
  std::filesystem::path home;
  if (const char* env_home = std::getenv("HOME"); env_home != nullptr && *env_home != '\0') {
    home = env_home;
  } else {
    passwd entry{};
    passwd* found = nullptr;
    char buffer[4096];
    // getpwuid_r returns 0 with a null result when the user has no entry, so both are checked. The
    // strings of the entry point into the local buffer, hence the copy into `home` before it goes
    // out of scope.
    if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr) {
      home = found->pw_dir;
    }
  }
  // An empty path makes StoreFile return an empty one, on which LoadStore and UpdateStore give up
  // before touching the disk.
  if (home.empty()) return {};
  return home / ".config" / kStoreSubfolder;
}

constexpr const char* kRootStems[] = {"HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE", "HKEY_USERS"};

// The stem is part of the name on disk: changing one would leave the settings already stored under
// the old name unread. Null for kNone, which StoreFile turns into an empty path.
const char* RootFileStem(RegistryRoot root) {
  switch (root) {
    case RegistryRoot::kCurrentUser:
      return "HKEY_CURRENT_USER";
    case RegistryRoot::kLocalMachine:
      return "HKEY_LOCAL_MACHINE";
    case RegistryRoot::kUsers:
      return "HKEY_USERS";
    case RegistryRoot::kNone:
      break;
  }
  return nullptr;
}

// Two digits per byte, high half first: the bytes 0x2A 0x00 become "2a00". FromHex is the inverse
// and also takes capitals.
std::string ToHex(const std::vector<std::uint8_t>& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(bytes.size() * 2);
  for (std::uint8_t b : bytes) {
    hex.push_back(kDigits[b >> 4]);
    hex.push_back(kDigits[b & 0xF]);
  }
  return hex;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::vector<std::uint8_t>> FromHex(const std::string& hex) {
  if (hex.size() % 2 != 0) return std::nullopt;
  std::vector<std::uint8_t> bytes(hex.size() / 2);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const int high = HexDigit(hex[2 * i]);
    const int low = HexDigit(hex[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    // For "2a", high is 2 and low is 10, giving 2 * 16 + 10 = 42.
    bytes[i] = static_cast<std::uint8_t>(high << 4 | low);
  }
  return bytes;
}

// Nullopt when the text is not a store: the caller must then keep the file, not replace it.
std::optional<posix::StoreContents> ParseStore(const std::string& text) {
  // With exceptions off, malformed text gives a discarded value, which is no object and so fails
  // the next test. The field must also be known to exist before operator[] is used, as on a const
  // Json it may not be called for a missing key.
  const Json document = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!document.is_object() || !document.contains(kKeysField) ||
      !document[kKeysField].is_object()) {
    return std::nullopt;
  }
  posix::StoreContents contents;
  for (const auto& [stored_path, values] : document[kKeysField].items()) {
    if (!values.is_object()) return std::nullopt;
    const std::wstring path = posix::NormalizeKeyPath(FromUtf8(stored_path));
    // Stored paths that differ only in case or in extra backslashes fold to one entry. Their
    // values are merged under the spelling met first.
    posix::StoredKey& key = contents.keys[posix::FoldCase(path)];
    if (key.path.empty()) key.path = path;
    for (const auto& [name, value] : values.items()) {
      if (!value.is_object() || !value.contains(kTypeField) || !value.contains(kDataField)) {
        return std::nullopt;
      }
      const Json& type = value[kTypeField];
      const Json& data = value[kDataField];
      // The type is read as 64 bits and checked before it is narrowed to 32, so 4294967296 is
      // refused and not wrapped to 0. A negative or fractional number is no unsigned one. One bad
      // value rejects the whole store, since a partial result would lose the rest at the next
      // write.
      if (!type.is_number_unsigned() || type.get<std::uint64_t>() > 0xFFFFFFFFu ||
          !data.is_string()) {
        return std::nullopt;
      }
      auto bytes = FromHex(data.get<std::string>());
      if (!bytes) return std::nullopt;
      const std::wstring wide_name = FromUtf8(name);
      // Of two names that fold alike the first one met keeps its place and its data; the later one
      // is dropped.
      key.values.try_emplace(
          posix::FoldCase(wide_name),
          posix::StoredValue{wide_name, type.get<std::uint32_t>(), std::move(*bytes)});
    }
  }
  return contents;
}

// Writes the spelled paths and names only; ParseStore works out the folded forms again. A key
// without values is written as an empty object, which keeps it in existence.
std::string SerializeStore(const posix::StoreContents& contents) {
  Json keys = Json::object();
  for (const auto& [folded, key] : contents.keys) {
    Json values = Json::object();
    for (const auto& [folded_name, value] : key.values) {
      values[ToUtf8(value.name)] = {{kTypeField, value.type}, {kDataField, ToHex(value.data)}};
    }
    keys[ToUtf8(key.path)] = std::move(values);
  }
  Json document = {{kKeysField, std::move(keys)}};
  return document.dump(2) + "\n";
}

// A missing file may be treated as an empty store, but a failed read may not: the next write would
// then replace settings that are still there.
enum class ReadResult { kMissing, kRead, kFailed };

// Far more than any store holds; a larger file is no store of ours.
constexpr std::uint64_t kLargestStoreFile = std::uint64_t{16} << 20;

thread_local std::wstring last_failure;

// Keeps why the store failed on this thread, for the key that asked (RegistryKey::FailureText).
void NoteFailure(const std::wstring& text) { last_failure = text; }

// The store's own file: a regular file, never read through a link, without waiting on it.
ReadResult ReadWholeFile(const std::filesystem::path& path, std::string* text) {
  InputResult read =
      ReadInputFile(PathFromFs(path), {.limit = kLargestStoreFile, .follow_link = false});
  switch (read.outcome) {
    case InputResult::Outcome::kRead:
      *text = std::move(read.content.bytes);
      return ReadResult::kRead;
    case InputResult::Outcome::kMissing:
      return ReadResult::kMissing;
    case InputResult::Outcome::kRefused:
    case InputResult::Outcome::kFailed:
      break;
  }
  NoteFailure(read.error);
  return ReadResult::kFailed;
}

// Files the store wrote beside its own and left behind (a writer killed between the write and the
// rename) are removed once they are an hour old: no writer takes that long.
constexpr std::chrono::hours kStaleTemporaryAge{1};

// Holds the store's advisory lock: one lock file per root beside its store file. flock belongs
// to the open file description, so two keys of one process contend just as two processes do. The
// lock is waited for a bounded time only: a store that another program keeps locked must fail the
// one read or write, never hang the window that asked.
class StoreLock {
 public:
  explicit StoreLock(const std::filesystem::path& store_file) {
    const std::string name = store_file.string() + ".lock";
    do {
      // The lock file is the store's own: never one a link points at, never a FIFO waited on.
      fd_ = ::open(name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                   kPrivateFileMode);
    } while (fd_ < 0 && errno == EINTR);
    if (fd_ < 0) {
      NoteFailure(CannotText(L"lock", PathFromHost(name), FromUtf8(std::strerror(errno))));
      return;
    }
    struct stat info {};
    if (::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) {
      NoteFailure(NotRegularText(PathFromHost(name), PathKind::kOther, false));
      ::close(fd_);
      fd_ = -1;
      return;
    }
    Pauses& pauses = LockPauses();
    const Pauses::Duration deadline = pauses.Now() + kRegistryStoreLockWait;
    for (;;) {
      if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return;
      if (errno == EINTR) continue;
      if (errno != EWOULDBLOCK) {
        NoteFailure(CannotText(L"lock", PathFromHost(name), FromUtf8(std::strerror(errno))));
        break;
      }
      if (pauses.Now() >= deadline) {
        timed_out_ = true;
        break;
      }
      pauses.Pause(kRegistryStoreLockRetry);
    }
    ::close(fd_);
    fd_ = -1;
  }
  ~StoreLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
  }
  StoreLock(const StoreLock&) = delete;
  StoreLock& operator=(const StoreLock&) = delete;

  bool Held() const { return fd_ >= 0; }
  // Not held because another holder kept the lock for the whole wait.
  bool TimedOut() const { return !Held() && timed_out_; }

 private:
  int fd_ = -1;
  bool timed_out_ = false;
};

void TellLocked(const std::filesystem::path& store_file, const wchar_t* consequence) {
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(kRegistryStoreLockWait).count();
  const std::wstring text = store_text::kSettingsFile + ShownText(PathFromFs(store_file)) +
                            store_text::kStayedLocked + std::to_wstring(seconds) + consequence;
  NoteFailure(text);
  TellRegistryNotice(text);
}

std::string Timestamp() {
  // UTC keeps the names in order whatever the time zone. The text has 16 characters and fits the
  // buffer with its terminator.
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &utc);
  return text;
}

// Moves a damaged store file aside under a name that says what it is, never over another file,
// and tells where it went. False when it could not be moved: then it must not be written over.
bool MoveAside(const std::filesystem::path& store_file) {
  const std::string base = store_file.string() + ".damaged-" + Timestamp();
  std::filesystem::path target = base;
  std::error_code error;
  for (int n = 1; std::filesystem::exists(target, error) && n < 1000; ++n) {
    target = base + "-" + std::to_string(n);
  }
  std::filesystem::rename(store_file, target, error);
  const std::wstring shown = ShownText(PathFromFs(store_file));
  if (error) {
    NoteFailure(store_text::kSettingsFile + shown + store_text::kDamagedNotMoved);
    TellRegistryNotice(store_text::kSettingsFile + shown + store_text::kDamagedNotMoved);
    return false;
  }
  TellRegistryNotice(store_text::kSettingsFile + shown + store_text::kDamagedMovedTo +
                     ShownText(PathFromFs(target)) + store_text::kStartEmpty);
  return true;
}

// Reads the store under the lock; a damaged file is moved aside and the store starts empty.
std::optional<posix::StoreContents> LoadLocked(const std::filesystem::path& store_file) {
  std::string text;
  switch (ReadWholeFile(store_file, &text)) {
    case ReadResult::kMissing:
      return posix::StoreContents{};
    case ReadResult::kFailed:
      // Nullopt, not an empty store: UpdateStore then stops before it writes.
      return std::nullopt;
    case ReadResult::kRead:
      break;
  }
  if (auto contents = ParseStore(text)) return contents;
  if (!MoveAside(store_file)) return std::nullopt;
  return posix::StoreContents{};
}

// Writes a temporary file beside the store, flushes it to disk and renames it over the store, so
// that a reader sees the old file or the new one, never a part.
bool WriteAtomically(const std::filesystem::path& store_file, const std::string& text) {
  std::wstring error;
  const std::unique_ptr<SafeOutputFile> file =
      SafeOutputFile::Create(PathFromFs(store_file), &error, SafeOutputFile::kPrivateMode);
  if (file == nullptr) {
    NoteFailure(error);
    return false;
  }
  if (!file->Write(text) || !file->Commit()) {
    NoteFailure(file->Error());
    return false;
  }
  return true;
}

// The store's folder, made for its user alone (again, should it have gone meanwhile), and cleared
// of what writers left behind long ago: that once per folder and process, at its first use.
void SweepOnce(const std::filesystem::path& directory) {
  static std::mutex swept_mutex;
  static std::vector<std::filesystem::path> swept;
  std::lock_guard lock(swept_mutex);
  if (std::find(swept.begin(), swept.end(), directory) != swept.end()) return;
  posix::RemoveStaleTemporaries(directory, std::filesystem::file_time_type::clock::now());
  swept.push_back(directory);
}

bool PrepareFolder(const std::filesystem::path& directory) {
  std::wstring error;
  if (!MakeFolders(PathFromFs(directory), &error)) {
    NoteFailure(error);
    return false;
  }
  SweepOnce(directory);
  return true;
}

// Latin-1 letters fold as well as ASCII ones: the C library's folding depends on the locale.
wchar_t FoldChar(wchar_t c) {
  if (c >= L'A' && c <= L'Z') return static_cast<wchar_t>(c + 32);
  // Adding 32 maps 0xC0 to 0xE0 as it maps A (65) to a (97). 0xD7 is the multiplication sign and
  // would turn into the division sign 0xF7. Changing this folding can merge or separate keys in
  // existing stores.
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<wchar_t>(c + 32);
  return c;
}

}  // namespace

void SetRegistryStoreDirectory(const std::filesystem::path& directory) {
  std::lock_guard lock(directory_mutex);
  directory_override = directory;
}

void SetRegistryStorePauses(Pauses* pauses) {
  std::lock_guard lock(directory_mutex);
  lock_pauses = pauses;
}

std::filesystem::path RegistryStoreDirectory() {
  try {
    {
      std::lock_guard lock(directory_mutex);
      // Returned by value while the mutex is held, so a concurrent SetRegistryStoreDirectory
      // cannot alter it midway.
      if (!directory_override.empty()) return directory_override;
    }
    return DefaultDirectory();
  } catch (...) {
    return {};
  }
}

namespace posix {

std::optional<StoreContents> ParseStoreText(const std::string& text) {
  try {
    return ParseStore(text);
  } catch (...) {
    return std::nullopt;
  }
}

std::string StoreText(const StoreContents& contents) { return SerializeStore(contents); }

bool operator==(const StoredValue& a, const StoredValue& b) {
  return a.name == b.name && a.type == b.type && a.data == b.data;
}
bool operator==(const StoredKey& a, const StoredKey& b) {
  return a.path == b.path && a.values == b.values;
}
bool operator==(const StoreContents& a, const StoreContents& b) { return a.keys == b.keys; }

std::wstring FoldCase(std::wstring_view text) {
  std::wstring folded(text);
  for (wchar_t& c : folded) c = FoldChar(c);
  return folded;
}

std::wstring NormalizeKeyPath(std::wstring_view path) {
  std::wstring normalized;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find(L'\\', start);
    if (end == std::wstring_view::npos) end = path.size();
    if (end > start) {
      if (!normalized.empty()) normalized += L'\\';
      normalized.append(path.substr(start, end - start));
    }
    start = end + 1;
  }
  return normalized;
}

std::filesystem::path StoreFile(const std::filesystem::path& directory, RegistryRoot root) {
  const char* stem = RootFileStem(root);
  if (stem == nullptr || directory.empty()) return {};
  return directory / (std::string(stem) + ".json");
}

std::optional<StoreContents> LoadStore(RegistryRoot root) {
  try {
    const std::filesystem::path file = StoreFile(RegistryStoreDirectory(), root);
    if (file.empty()) {
      NoteFailure(store_text::kNoStoreFolder);
      return std::nullopt;
    }
    SweepOnce(file.parent_path());
    std::string text;
    switch (ReadWholeFile(file, &text)) {
      case ReadResult::kMissing:
        return StoreContents{};
      case ReadResult::kFailed:
        return std::nullopt;
      case ReadResult::kRead:
        break;
    }
    if (auto contents = ParseStore(text)) return contents;
    // Damaged: decide again under the lock, since a writer may have replaced it meanwhile.
    StoreLock lock(file);
    if (!lock.Held()) {
      if (lock.TimedOut()) TellLocked(file, store_text::kSecondsReadAsEmpty);
      return StoreContents{};
    }
    return LoadLocked(file);
  } catch (...) {
    return std::nullopt;
  }
}

bool UpdateStore(RegistryRoot root, const std::function<bool(StoreContents&)>& change) {
  try {
    const std::filesystem::path directory = RegistryStoreDirectory();
    const std::filesystem::path file = StoreFile(directory, root);
    if (file.empty()) {
      NoteFailure(store_text::kNoStoreFolder);
      return false;
    }
    if (!PrepareFolder(directory)) return false;
    StoreLock lock(file);
    if (!lock.Held()) {
      if (lock.TimedOut()) TellLocked(file, store_text::kSecondsNotSaved);
      return false;
    }
    std::optional<StoreContents> contents = LoadLocked(file);
    if (!contents) return false;
    if (!change(*contents)) return true;
    return WriteAtomically(file, SerializeStore(*contents));
  } catch (...) {
    NoteFailure(store_text::kStoreFailed);
    return false;
  }
}

std::wstring LastStoreFailure() { return last_failure; }

void RemoveStaleTemporaries(const std::filesystem::path& directory,
                            std::filesystem::file_time_type now) {
  std::error_code error;
  for (std::filesystem::directory_iterator it(directory, error), end; !error && it != end;
       it.increment(error)) {
    const std::string name = it->path().filename().string();
    const bool ours = std::any_of(
        std::begin(kRootStems), std::end(kRootStems),
        [&](const char* stem) { return name.starts_with(std::string(stem) + ".json.tmp-"); });
    if (!ours) continue;
    // Only a regular file of this user's (never what a link points at), an hour old.
    struct stat info {};
    if (::lstat(it->path().c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
        info.st_uid != ::geteuid()) {
      continue;
    }
    std::error_code age_error;
    const auto written = std::filesystem::last_write_time(it->path(), age_error);
    if (age_error || now - written < kStaleTemporaryAge) continue;
    ::unlink(it->path().c_str());
  }
}

// Walks from the outermost segment inwards, so each ancestor exists before its child. Expects a
// path from NormalizeKeyPath. For the root, "", the loop does not run: nothing is added and "" is
// returned.
std::wstring EnsureKey(StoreContents& contents, std::wstring_view normalized_path) {
  std::wstring spelled;
  std::wstring folded;
  std::size_t start = 0;
  while (start < normalized_path.size()) {
    std::size_t end = normalized_path.find(L'\\', start);
    if (end == std::wstring_view::npos) end = normalized_path.size();
    const std::wstring_view segment = normalized_path.substr(start, end - start);
    if (!folded.empty()) folded += L'\\';
    folded += FoldCase(segment);
    auto [it, inserted] = contents.keys.try_emplace(folded);
    if (inserted) {
      it->second.path =
          spelled.empty() ? std::wstring(segment) : spelled + L'\\' + std::wstring(segment);
    }
    // Takes the stored spelling, not the caller's. With Software stored, asking for SOFTWARE\App
    // adds the path Software\App and returns software\app.
    spelled = it->second.path;
    start = end + 1;
  }
  return folded;
}

}  // namespace posix
}  // namespace kestova
