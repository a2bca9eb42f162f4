#pragma once

#include <windows.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

namespace kestova::testing_support {

// The test library as a Windows path: the build hands over a Unix one, which the system reads as
// a path on the current drive; LoadLibraryExW wants a fully qualified one.
inline std::filesystem::path BuiltLibrary(const char* path) {
  return std::filesystem::absolute(std::filesystem::path(path));
}

// A library name no other test, run or earlier load has used, so that the system cannot hand back
// a module it already holds under that name.
inline std::wstring UniqueLibraryName() {
  static std::atomic<int> serial{0};
  return L"kestova-search-probe-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
         std::to_wstring(GetTickCount64()) + L"-" + std::to_wstring(serial++) + L".dll";
}

// The folder of the running program.
inline std::filesystem::path ProgramFolder() {
  std::vector<wchar_t> buffer(32768);
  const DWORD length =
      GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
  return std::filesystem::path(std::wstring(buffer.data(), length)).parent_path();
}

// Makes `folder` the current folder until it goes.
class ScopedCurrentFolder {
 public:
  explicit ScopedCurrentFolder(const std::filesystem::path& folder)
      : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  ~ScopedCurrentFolder() {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
  }
  ScopedCurrentFolder(const ScopedCurrentFolder&) = delete;
  ScopedCurrentFolder& operator=(const ScopedCurrentFolder&) = delete;

 private:
  std::filesystem::path previous_;
};

// Puts `folder` first on PATH until it goes.
class ScopedPathFolder {
 public:
  explicit ScopedPathFolder(const std::filesystem::path& folder) {
    std::vector<wchar_t> buffer(32768);
    const DWORD length =
        GetEnvironmentVariableW(L"PATH", buffer.data(), static_cast<DWORD>(buffer.size()));
    had_path_ = length != 0;
    previous_.assign(buffer.data(), length);
    const std::wstring path = folder.wstring() + (had_path_ ? L";" + previous_ : L"");
    SetEnvironmentVariableW(L"PATH", path.c_str());
  }
  ~ScopedPathFolder() { SetEnvironmentVariableW(L"PATH", had_path_ ? previous_.c_str() : nullptr); }
  ScopedPathFolder(const ScopedPathFolder&) = delete;
  ScopedPathFolder& operator=(const ScopedPathFolder&) = delete;

 private:
  bool had_path_ = false;
  std::wstring previous_;
};

// A file that is removed when the object goes.
class ScopedFile {
 public:
  explicit ScopedFile(std::filesystem::path path) : path_(std::move(path)) {}
  ~ScopedFile() {
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
  }
  ScopedFile(const ScopedFile&) = delete;
  ScopedFile& operator=(const ScopedFile&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Calls the exported function `name` that returns an int; -1 when the module lacks it.
inline int CallExport(void* module, const char* name) {
  // Through void*: the system's generic function pointer type has another signature.
  const auto function = reinterpret_cast<int (*)()>(
      reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name)));
  return function != nullptr ? function() : -1;
}

}  // namespace kestova::testing_support
