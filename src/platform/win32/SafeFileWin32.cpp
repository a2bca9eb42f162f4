#include <windows.h>
// After windows.h, which they build on.
#include <aclapi.h>
#include <sddl.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "platform/DiskFile.h"
#include "platform/SafeFile.h"
#include "platform/ShownText.h"
#include "platform/WindowsError.h"

namespace kestova {
namespace {

constexpr int kTemporaryTries = 100;
constexpr wchar_t kTemporaryLetters[] = L"abcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t kTemporaryLetterCount = sizeof kTemporaryLetters / sizeof(wchar_t) - 1;
// The device namespace: pipes, ports and drives by their system names.
constexpr std::wstring_view kDevicePrefix = L"\\\\.\\";

std::wstring SystemReason(DWORD code) { return WindowsErrorText(code); }

bool IsMissing(DWORD code) { return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND; }

// The name for the system's calls; false for one the system would read only up to an inner zero.
bool SystemName(std::wstring_view path, std::wstring* name) {
  *name = LongPathName(path);
  return !name->empty() && name->find(L'\0') == std::wstring::npos;
}

struct Handle {
  HANDLE value = INVALID_HANDLE_VALUE;
  ~Handle() {
    if (value != INVALID_HANDLE_VALUE) CloseHandle(value);
  }
};

// What an open handle is: a device, a pipe, or a file of the disc by its attributes.
PathKind KindOfHandle(HANDLE handle) {
  switch (GetFileType(handle)) {
    case FILE_TYPE_CHAR:
      return PathKind::kDevice;
    case FILE_TYPE_PIPE:
      return PathKind::kFifo;
    case FILE_TYPE_DISK:
      break;
    default:
      return PathKind::kOther;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(handle, &info)) return PathKind::kOther;
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return PathKind::kLink;
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return PathKind::kFolder;
  return PathKind::kRegular;
}

std::wstring RandomLetters() {
  static unsigned long long counter = 0;
  LARGE_INTEGER now{};
  QueryPerformanceCounter(&now);
  unsigned long long mix = static_cast<unsigned long long>(now.QuadPart) ^
                           (static_cast<unsigned long long>(GetCurrentProcessId()) << 24) ^
                           (++counter * 0x9E3779B97F4A7C15ull);
  std::wstring letters;
  for (int i = 0; i < 6; ++i) {
    mix = mix * 6364136223846793005ull + 1442695040888963407ull;
    letters += kTemporaryLetters[(mix >> 33) % kTemporaryLetterCount];
  }
  return letters;
}

// Whether the file's owner is the running user or the administrators.
bool OwnedByUsOrAdministrators(HANDLE file) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                      nullptr, &descriptor) != ERROR_SUCCESS) {
    return false;
  }
  bool ours = false;
  BYTE administrators[SECURITY_MAX_SID_SIZE];
  DWORD size = sizeof administrators;
  if (CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, administrators, &size) &&
      EqualSid(owner, administrators)) {
    ours = true;
  }
  HANDLE token = nullptr;
  if (!ours && OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
    DWORD needed = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &needed);
    std::vector<BYTE> user(needed);
    if (needed != 0 && GetTokenInformation(token, TokenUser, user.data(), needed, &needed)) {
      ours = EqualSid(owner, reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid) != FALSE;
    }
    CloseHandle(token);
  }
  LocalFree(descriptor);
  return ours;
}

// A Create that failed for a reason of the system's.
std::unique_ptr<SafeOutputFile> CreateFailed(std::wstring* error, std::wstring* reason,
                                             std::wstring_view target, const std::wstring& why) {
  *error = CannotText(L"write", target, why);
  if (reason != nullptr) *reason = why;
  return nullptr;
}

}  // namespace

PathKind KindOfPath(std::wstring_view path, std::wstring* error) {
  if (path.starts_with(kDevicePrefix)) return PathKind::kDevice;
  std::wstring name;
  if (!SystemName(path, &name)) {
    if (error != nullptr) *error = SystemReason(ERROR_INVALID_NAME);
    return PathKind::kMissing;
  }
  const DWORD attributes = GetFileAttributesW(name.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD code = GetLastError();
    if (error != nullptr && !IsMissing(code)) *error = SystemReason(code);
    return PathKind::kMissing;
  }
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return PathKind::kLink;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return PathKind::kFolder;
  // The reserved names (NUL, CON, COM1, ...) are devices wherever they stand: only the handle
  // tells. Opened for its attributes alone, the link itself if it is one.
  Handle handle;
  handle.value = CreateFileW(
      name.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle.value == INVALID_HANDLE_VALUE)
    return PathKind::kRegular;  // GetFileAttributesW saw one
  return KindOfHandle(handle.value);
}

std::unique_ptr<SafeOutputFile> SafeOutputFile::Create(std::wstring_view target,
                                                       std::wstring* error, std::uint32_t /*mode*/,
                                                       std::wstring* reason) {
  std::wstring name;
  if (!SystemName(target, &name)) {
    return CreateFailed(error, reason, target, SystemReason(ERROR_INVALID_NAME));
  }
  if (std::wstring refusal = OutputRefusal(target); !refusal.empty()) {
    *error = std::move(refusal);
    return nullptr;
  }
  for (int tries = 0; tries < kTemporaryTries; ++tries) {
    const std::wstring temporary = std::wstring(target) + L".tmp-" + RandomLetters();
    // A new file only, never one there nor what a link there points at; others may read it (no
    // right to delete it is held here, so their readers need not share that), and the rename,
    // which opens it to delete its name, may.
    const HANDLE handle = CreateFileW(
        LongPathName(temporary).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
        nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      return std::unique_ptr<SafeOutputFile>(new SafeOutputFile(
          std::wstring(target), temporary, reinterpret_cast<std::intptr_t>(handle)));
    }
    const DWORD code = GetLastError();
    if (code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) {
      return CreateFailed(error, reason, target, SystemReason(code));
    }
  }
  return CreateFailed(error, reason, target, SystemReason(ERROR_FILE_EXISTS));
}

void SafeOutputFile::Close() {
  if (handle_ == -1) return;
  CloseHandle(reinterpret_cast<HANDLE>(handle_));
  handle_ = -1;
}

bool SafeOutputFile::Write(std::span<const std::uint8_t> bytes) {
  if (handle_ == -1) {
    return Fail(CannotText(L"write", target_, SystemReason(ERROR_INVALID_HANDLE)),
                SystemReason(ERROR_INVALID_HANDLE));
  }
  std::size_t done = 0;
  while (done < bytes.size()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
    DWORD wrote = 0;
    if (!WriteFile(reinterpret_cast<HANDLE>(handle_), bytes.data() + done, chunk, &wrote,
                   nullptr)) {
      const DWORD code = GetLastError();
      return Fail(CannotText(L"write", target_, SystemReason(code)), SystemReason(code));
    }
    done += wrote;
  }
  return true;
}

bool SafeOutputFile::Commit() {
  if (committed_) return true;
  if (handle_ == -1 || !error_.empty()) {
    Drop();
    return Fail(CannotText(L"write", target_, SystemReason(ERROR_INVALID_HANDLE)),
                SystemReason(ERROR_INVALID_HANDLE));
  }
  if (!FlushFileBuffers(reinterpret_cast<HANDLE>(handle_))) {
    const DWORD code = GetLastError();
    Drop();
    return Fail(CannotText(L"write", target_, SystemReason(code)), SystemReason(code));
  }
  if (std::wstring refusal = OutputRefusal(target_); !refusal.empty()) {
    Drop();
    return Fail(refusal, {});
  }
  // The file stays open: the rename moves the name, and a trace goes on writing through it.
  if (!MoveFileExW(LongPathName(temporary_).c_str(), LongPathName(target_).c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    const DWORD code = GetLastError();
    Drop();
    return Fail(CannotText(L"write", target_, SystemReason(code)), SystemReason(code));
  }
  committed_ = true;
  return true;
}

void SafeOutputFile::Drop() {
  if (committed_) return;
  Close();
  if (!temporary_.empty()) {
    DeleteFileW(LongPathName(temporary_).c_str());
    temporary_.clear();
  }
}

InputResult ReadInputFile(std::wstring_view path, const InputRules& rules) {
  InputResult result;
  auto fail = [&](InputResult::Outcome outcome, std::wstring text) {
    result.outcome = outcome;
    result.error = std::move(text);
    return result;
  };
  std::wstring name;
  if (!SystemName(path, &name)) {
    return fail(InputResult::Outcome::kFailed,
                CannotText(L"read", path, SystemReason(ERROR_INVALID_NAME)));
  }
  if (path.starts_with(kDevicePrefix)) {
    return fail(InputResult::Outcome::kRefused, NotRegularText(path, PathKind::kDevice, false));
  }
  const DWORD attributes = GetFileAttributesW(name.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD code = GetLastError();
    return fail(IsMissing(code) ? InputResult::Outcome::kMissing : InputResult::Outcome::kFailed,
                CannotText(L"read", path, SystemReason(code)));
  }
  if (!rules.follow_link && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    return fail(InputResult::Outcome::kRefused, NotRegularText(path, PathKind::kLink, false));
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return fail(InputResult::Outcome::kRefused, NotRegularText(path, PathKind::kFolder, false));
  }
  Handle file;
  file.value = CreateFileW(
      name.c_str(), GENERIC_READ | READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | (rules.follow_link ? 0 : FILE_FLAG_OPEN_REPARSE_POINT),
      nullptr);
  if (file.value == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    return fail(IsMissing(code) ? InputResult::Outcome::kMissing : InputResult::Outcome::kFailed,
                CannotText(L"read", path, SystemReason(code)));
  }
  const PathKind kind = KindOfHandle(file.value);
  if (kind != PathKind::kRegular) {
    return fail(InputResult::Outcome::kRefused, NotRegularText(path, kind, false));
  }
  if (rules.owned_by_us_or_root && !OwnedByUsOrAdministrators(file.value)) {
    return fail(InputResult::Outcome::kRefused,
                L"'" + ShownText(path) + L"' belongs to another user");
  }
  LARGE_INTEGER size_value{};
  if (!GetFileSizeEx(file.value, &size_value)) {
    const DWORD code = GetLastError();
    return fail(InputResult::Outcome::kFailed, CannotText(L"read", path, SystemReason(code)));
  }
  const auto size = static_cast<std::uint64_t>(size_value.QuadPart);
  if (!rules.keep_tail && size > rules.limit) {
    return fail(InputResult::Outcome::kRefused,
                L"'" + ShownText(path) + L"' is larger than " + SizeText(rules.limit));
  }
  std::uint64_t skipped = 0;
  if (rules.keep_tail && size > rules.limit) {
    skipped = size - rules.limit;
    LARGE_INTEGER to{};
    to.QuadPart = static_cast<LONGLONG>(skipped);
    if (!SetFilePointerEx(file.value, to, nullptr, FILE_BEGIN)) {
      const DWORD code = GetLastError();
      return fail(InputResult::Outcome::kFailed, CannotText(L"read", path, SystemReason(code)));
    }
  }
  const std::uint64_t room = rules.keep_tail ? rules.limit : rules.limit + 1;
  std::string bytes;
  std::vector<char> block(65536);
  while (bytes.size() < room) {
    const DWORD want =
        static_cast<DWORD>(std::min<std::uint64_t>(block.size(), room - bytes.size()));
    DWORD got = 0;
    if (!ReadFile(file.value, block.data(), want, &got, nullptr)) {
      const DWORD code = GetLastError();
      return fail(InputResult::Outcome::kFailed, CannotText(L"read", path, SystemReason(code)));
    }
    if (got == 0) break;
    bytes.append(block.data(), got);
  }
  if (bytes.size() > rules.limit) {
    return fail(InputResult::Outcome::kRefused,
                L"'" + ShownText(path) + L"' is larger than " + SizeText(rules.limit));
  }
  result.outcome = InputResult::Outcome::kRead;
  result.content.bytes = std::move(bytes);
  result.content.size = std::max<std::uint64_t>(size, skipped + result.content.bytes.size());
  result.content.skipped = skipped;
  return result;
}

bool MakeFolders(std::wstring_view folder, std::wstring* error) {
  std::wstring name(folder);
  std::replace(name.begin(), name.end(), L'/', L'\\');
  // Each part from the top; the missing ones get the rights they inherit (a profile's folders are
  // the user's alone).
  std::size_t at = name.starts_with(L"\\\\") ? name.find(L'\\', name.find(L'\\', 2) + 1) : 0;
  for (;;) {
    at = name.find(L'\\', at + 1);
    const std::wstring part = name.substr(0, at);
    const bool drive = part.size() == 2 && part[1] == L':';
    if (!part.empty() && !drive) {
      const std::wstring system_name = LongPathName(part);
      if (!CreateDirectoryW(system_name.c_str(), nullptr)) {
        const DWORD code = GetLastError();
        if (code != ERROR_ALREADY_EXISTS) {
          *error = CannotText(L"make the folder", part, SystemReason(code));
          return false;
        }
      }
      const DWORD attributes = GetFileAttributesW(system_name.c_str());
      if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        *error = CannotText(L"make the folder", part, SystemReason(ERROR_DIRECTORY));
        return false;
      }
    }
    if (at == std::wstring::npos) return true;
  }
}

}  // namespace kestova
