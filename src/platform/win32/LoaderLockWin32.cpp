#include <windows.h>
// After windows.h, which it builds on.
#include <aclapi.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/LoaderLock.h"
#include "platform/WindowsError.h"

namespace kestova {
namespace {

constexpr wchar_t kMachineMutex[] = L"Global\\KestovaUtilities-loader";
constexpr wchar_t kLocalPrefix[] = L"Local\\KestovaUtilities-";
constexpr wchar_t kHolderSuffix[] = L"-holder";
// Tests give each settings store a scope of its own, so that their virtual loaders meet only the
// programs of the same store.
constexpr wchar_t kScopeVariable[] = L"KESTOVA_LOCK_SCOPE";
constexpr DWORD kHolderRoom = 512;  // characters
// After the text: when the holder took the lock (a FILETIME).
constexpr DWORD kSectionBytes = kHolderRoom * sizeof(wchar_t) + sizeof(FILETIME);

// The locks this process holds: a mutex is its owning thread's again and again, and a second
// holder in the same process (two programs' worth of work, as in the tests) must find it held as
// on POSIX.
std::mutex held_here_mutex;
std::set<std::wstring> held_here;

bool HeldHere(const std::wstring& name) {
  const std::lock_guard guard(held_here_mutex);
  return held_here.count(name) > 0;
}

class Win32LoaderLock final : public LoaderLock {
 public:
  Win32LoaderLock(std::wstring name, HANDLE mutex, HANDLE holder)
      : name_(std::move(name)), mutex_(mutex), holder_(holder) {
    const std::lock_guard guard(held_here_mutex);
    held_here.insert(name_);
  }
  ~Win32LoaderLock() override {
    if (holder_ != nullptr) CloseHandle(holder_);
    ReleaseMutex(mutex_);
    CloseHandle(mutex_);
    const std::lock_guard guard(held_here_mutex);
    held_here.erase(name_);
  }
  Win32LoaderLock(const Win32LoaderLock&) = delete;
  Win32LoaderLock& operator=(const Win32LoaderLock&) = delete;

 private:
  std::wstring name_;
  HANDLE mutex_;
  HANDLE holder_;
};

// Object names take no backslash after their namespace.
std::wstring NamePart(std::wstring text) {
  for (wchar_t& c : text) {
    if (c == L'\\') c = L'-';
  }
  return text;
}

// The SID objects this process makes get as their owner.
std::vector<BYTE> OwnSid() {
  std::vector<BYTE> sid;
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return sid;
  DWORD needed = 0;
  GetTokenInformation(token, TokenOwner, nullptr, 0, &needed);
  std::vector<BYTE> owner(needed);
  if (needed != 0 && GetTokenInformation(token, TokenOwner, owner.data(), needed, &needed)) {
    const PSID own = reinterpret_cast<TOKEN_OWNER*>(owner.data())->Owner;
    sid.assign(static_cast<BYTE*>(own), static_cast<BYTE*>(own) + GetLengthSid(own));
  }
  CloseHandle(token);
  return sid;
}

// The holder as it named itself, the user the system names as the owner of its section, and how
// long it has held the lock by the time it took it.
void ReadHolder(const std::wstring& name, LoaderLock::Attempt* attempt) {
  HANDLE section = OpenFileMappingW(FILE_MAP_READ | READ_CONTROL, FALSE, name.c_str());
  if (section == nullptr) section = OpenFileMappingW(FILE_MAP_READ, FALSE, name.c_str());
  if (section == nullptr) return;
  if (const void* view = MapViewOfFile(section, FILE_MAP_READ, 0, 0, kSectionBytes)) {
    const auto* chars = static_cast<const wchar_t*>(view);
    attempt->holder = CleanHolderText(std::wstring_view(chars, kHolderRoom));
    FILETIME taken{};
    std::memcpy(&taken, static_cast<const BYTE*>(view) + kHolderRoom * sizeof(wchar_t),
                sizeof taken);
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    const auto ticks = [](const FILETIME& t) {
      return (static_cast<ULONGLONG>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    };
    if (ticks(taken) != 0 && ticks(now) >= ticks(taken)) {
      attempt->held_for = std::chrono::seconds((ticks(now) - ticks(taken)) / 10000000ull);
    }
    UnmapViewOfFile(view);
  }
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(section, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                      nullptr, nullptr, &descriptor) == ERROR_SUCCESS) {
    wchar_t user[256] = {};
    wchar_t domain[256] = {};
    DWORD user_size = 256;
    DWORD domain_size = 256;
    SID_NAME_USE use{};
    if (LookupAccountSidW(nullptr, owner, user, &user_size, domain, &domain_size, &use)) {
      attempt->holder_user = domain_size > 0 && domain[0] != L'\0'
                                 ? std::wstring(domain) + L"\\" + user
                                 : std::wstring(user);
    }
    std::vector<BYTE> own = OwnSid();
    attempt->held_by_other_user = own.empty() || !EqualSid(owner, own.data());
    LocalFree(descriptor);
  }
  CloseHandle(section);
}

HANDLE WriteHolder(const std::wstring& name, const std::wstring& who) {
  HANDLE section = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                      kSectionBytes, name.c_str());
  if (section == nullptr) return nullptr;
  if (void* view = MapViewOfFile(section, FILE_MAP_WRITE, 0, 0, kSectionBytes)) {
    const std::wstring text = HolderText(who, GetCurrentProcessId());
    auto* chars = static_cast<wchar_t*>(view);
    const std::size_t count = std::min<std::size_t>(text.size(), kHolderRoom - 1);
    text.copy(chars, count);
    chars[count] = L'\0';
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    std::memcpy(static_cast<BYTE*>(view) + kHolderRoom * sizeof(wchar_t), &now, sizeof now);
    UnmapViewOfFile(view);
  }
  return section;
}

std::wstring Scoped(std::wstring place) {
  if (const wchar_t* scope = _wgetenv(kScopeVariable); scope != nullptr && *scope != L'\0') {
    place += L"-" + NamePart(scope);
  }
  return place;
}

}  // namespace

std::wstring LoaderLock::MachinePlace() {
  const wchar_t* scope = _wgetenv(kScopeVariable);
  if (scope == nullptr || *scope == L'\0') return kMachineMutex;
  return Scoped(std::wstring(kLocalPrefix) + L"loader");
}

std::wstring LoaderLock::SettingsStorePlace(std::wstring_view name) {
  return Scoped(kLocalPrefix + NamePart(std::wstring(name)));
}

LoaderLock::Attempt LoaderLock::TryTake(const std::wstring& place, const std::wstring& who) {
  Attempt attempt;
  std::wstring name = place;
  HANDLE mutex = CreateMutexW(nullptr, FALSE, name.c_str());
  // A user without the right to make global objects shares the lock of this session at least.
  if (mutex == nullptr && name.rfind(L"Global\\", 0) == 0) {
    name = L"Local\\" + name.substr(7);
    mutex = CreateMutexW(nullptr, FALSE, name.c_str());
  }
  if (mutex == nullptr) {
    attempt.error = L"cannot make the lock '" + name + L"': " + LastWindowsErrorText();
    return attempt;
  }
  if (HeldHere(name)) {
    CloseHandle(mutex);
    attempt.held_by_other = true;
    ReadHolder(name + kHolderSuffix, &attempt);
    return attempt;
  }
  const DWORD waited = WaitForSingleObject(mutex, 0);
  // An owner that ended without letting go leaves the mutex abandoned: it is ours now.
  if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
    CloseHandle(mutex);
    if (waited == WAIT_TIMEOUT) {
      attempt.held_by_other = true;
      ReadHolder(name + kHolderSuffix, &attempt);
    } else {
      attempt.error = L"cannot take the lock '" + name + L"': " + LastWindowsErrorText();
    }
    return attempt;
  }
  attempt.lock =
      std::make_unique<Win32LoaderLock>(name, mutex, WriteHolder(name + kHolderSuffix, who));
  return attempt;
}

}  // namespace kestova
