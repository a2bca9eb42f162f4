#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>
#include <utility>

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

// A mutex is its owning thread's as often as that thread waits for it: the places this process
// holds, so that a second take in the same process is refused as another program's is (as a
// second opening of a lock file is).
std::mutex held_places_guard;
std::set<std::wstring> held_places;

class Win32LoaderLock final : public LoaderLock {
 public:
  Win32LoaderLock(HANDLE mutex, HANDLE holder, std::wstring place)
      : mutex_(mutex), holder_(holder), place_(std::move(place)) {}
  ~Win32LoaderLock() override {
    if (holder_ != nullptr) CloseHandle(holder_);
    {
      const std::lock_guard<std::mutex> guard(held_places_guard);
      held_places.erase(place_);
    }
    ReleaseMutex(mutex_);
    CloseHandle(mutex_);
  }
  Win32LoaderLock(const Win32LoaderLock&) = delete;
  Win32LoaderLock& operator=(const Win32LoaderLock&) = delete;

 private:
  HANDLE mutex_;
  HANDLE holder_;
  std::wstring place_;
};

// Object names take no backslash after their namespace.
std::wstring NamePart(std::wstring text) {
  for (wchar_t& c : text) {
    if (c == L'\\') c = L'-';
  }
  return text;
}

std::wstring ReadHolder(const std::wstring& name) {
  HANDLE section = OpenFileMappingW(FILE_MAP_READ, FALSE, name.c_str());
  if (section == nullptr) return {};
  std::wstring text;
  if (const void* view =
          MapViewOfFile(section, FILE_MAP_READ, 0, 0, kHolderRoom * sizeof(wchar_t))) {
    const auto* chars = static_cast<const wchar_t*>(view);
    text = CleanHolderText(std::wstring_view(chars, kHolderRoom));
    UnmapViewOfFile(view);
  }
  CloseHandle(section);
  return text;
}

HANDLE WriteHolder(const std::wstring& name, const std::wstring& who) {
  HANDLE section = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                      kHolderRoom * sizeof(wchar_t), name.c_str());
  if (section == nullptr) return nullptr;
  if (void* view = MapViewOfFile(section, FILE_MAP_WRITE, 0, 0, kHolderRoom * sizeof(wchar_t))) {
    const std::wstring text = HolderText(who, GetCurrentProcessId());
    auto* chars = static_cast<wchar_t*>(view);
    const std::size_t count = std::min<std::size_t>(text.size(), kHolderRoom - 1);
    text.copy(chars, count);
    chars[count] = L'\0';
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
  const DWORD waited = WaitForSingleObject(mutex, 0);
  // An owner that ended without letting go leaves the mutex abandoned: it is ours now.
  if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
    CloseHandle(mutex);
    if (waited == WAIT_TIMEOUT) {
      attempt.held_by_other = true;
      attempt.holder = ReadHolder(name + kHolderSuffix);
    } else {
      attempt.error = L"cannot take the lock '" + name + L"': " + LastWindowsErrorText();
    }
    return attempt;
  }
  {
    const std::lock_guard<std::mutex> guard(held_places_guard);
    if (!held_places.insert(name).second) {
      ReleaseMutex(mutex);
      CloseHandle(mutex);
      attempt.held_by_other = true;
      attempt.holder = ReadHolder(name + kHolderSuffix);
      return attempt;
    }
  }
  attempt.lock =
      std::make_unique<Win32LoaderLock>(mutex, WriteHolder(name + kHolderSuffix, who), name);
  return attempt;
}

}  // namespace kestova
