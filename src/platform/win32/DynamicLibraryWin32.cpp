#include <windows.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/DynamicLibrary.h"
#include "platform/PeImage.h"
#include "platform/WindowsError.h"

namespace kestova {
namespace {

// The tool runs as administrator: a library planted in the current folder or in a folder on PATH
// must never be loaded in its place. These are the only places a library is looked for.
constexpr DWORD kProgramAndSystemFolders =
    LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32;

bool IsBareFileName(std::wstring_view path) {
  return path.find_first_of(L"\\/:") == std::wstring_view::npos;
}

std::wstring_view LastComponent(std::wstring_view path) {
  const std::size_t separator = path.find_last_of(L"\\/:");
  return separator == std::wstring_view::npos ? path : path.substr(separator + 1);
}

// The fully qualified form of a path with a folder in it; the system's loader insists on one when
// it is to look beside the library itself. Empty when the system cannot make one.
std::wstring FullPathName(const std::wstring& path) {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD length =
        GetFullPathNameW(path.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
    if (length == 0) return {};
    if (length < buffer.size()) return std::wstring(buffer.data(), length);
    buffer.resize(length);
  }
}

// The system's text for a failed load. Its messages may carry the insert "%1" for the file (error
// 193, a library built for another processor); the file's name stands there, as in the system's
// own reports.
std::wstring LoadFailureText(DWORD error, std::wstring_view path) {
  std::wstring text = WindowsErrorText(error);
  if (text.empty()) return L"system error " + std::to_wstring(error);
  const std::wstring_view file = LastComponent(path);
  for (std::size_t at = text.find(L"%1"); at != std::wstring::npos;
       at = text.find(L"%1", at + file.size())) {
    text.replace(at, 2, file);
  }
  return text;
}

std::wstring ExistingFile(const std::wstring& folder, std::wstring_view name) {
  if (folder.empty()) return {};
  std::wstring file = folder;
  if (file.back() != L'\\') file += L'\\';
  file += name;
  const DWORD attributes = GetFileAttributesW(file.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return {};
  }
  return file;
}

std::wstring ExecutableFolder() {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD length =
        GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return {};
    if (length < buffer.size()) {
      const std::wstring path(buffer.data(), length);
      const std::size_t separator = path.find_last_of(L"\\/");
      return separator == std::wstring::npos ? std::wstring() : path.substr(0, separator);
    }
    buffer.resize(buffer.size() * 2);
  }
}

std::wstring SystemFolder() {
  std::vector<wchar_t> buffer(MAX_PATH);
  const UINT length = GetSystemDirectoryW(buffer.data(), static_cast<UINT>(buffer.size()));
  if (length == 0 || length >= buffer.size()) return {};
  return std::wstring(buffer.data(), length);
}

// The system folder as this program's own files see it: a 32-bit program on 64-bit Windows is
// given the system's 32-bit folder (SysWOW64) where it asks for the system folder.
std::wstring SystemFolderOfThisProgram() {
  BOOL under_wow64 = FALSE;
  if (IsWow64Process(GetCurrentProcess(), &under_wow64) && under_wow64) {
    std::vector<wchar_t> buffer(MAX_PATH);
    const UINT length = GetSystemWow64DirectoryW(buffer.data(), static_cast<UINT>(buffer.size()));
    if (length > 0 && length < buffer.size()) return std::wstring(buffer.data(), length);
  }
  return SystemFolder();
}

std::wstring PeMachineName(std::uint16_t machine) {
  switch (static_cast<PeMachine>(machine)) {
    case PeMachine::kX86:
      return L"x86";
    case PeMachine::kX64:
      return L"x64";
    case PeMachine::kArm64:
      return L"ARM64";
  }
  return L"machine " + std::to_wstring(machine);
}

// The file version of the file's version resource ("2.1.0.7"); empty where it has none.
std::wstring FileVersion(const std::wstring& file) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(file.c_str(), &ignored);
  if (size == 0) return {};
  std::vector<std::byte> data(size);
  void* fixed = nullptr;
  UINT length = 0;
  if (!GetFileVersionInfoW(file.c_str(), 0, size, data.data()) ||
      !VerQueryValueW(data.data(), L"\\", &fixed, &length) || length < sizeof(VS_FIXEDFILEINFO)) {
    return {};
  }
  const auto* info = static_cast<const VS_FIXEDFILEINFO*>(fixed);
  return std::to_wstring(HIWORD(info->dwFileVersionMS)) + L"." +
         std::to_wstring(LOWORD(info->dwFileVersionMS)) + L"." +
         std::to_wstring(HIWORD(info->dwFileVersionLS)) + L"." +
         std::to_wstring(LOWORD(info->dwFileVersionLS));
}

}  // namespace

LibraryFileFacts DescribeLibraryFile(const std::wstring& path) {
  namespace fs = std::filesystem;
  LibraryFileFacts facts;
  facts.file = path;
  const std::wstring found = DynamicLibraryFile(path);
  if (found.empty()) return facts;
  facts.file = found;
  std::error_code error;
  const fs::path file(found);
  if (!fs::is_regular_file(file, error)) return facts;
  facts.present = true;
  facts.size = fs::file_size(file, error);
  if (error) facts.size = 0;
  const std::optional<PeHeader> pe = ReadPeHeader(file);
  if (pe) facts.machine = pe->is_image ? PeMachineName(pe->machine) : L"not a Windows image";
  facts.version = FileVersion(found);
  return facts;
}

std::wstring DynamicLibraryFile(const std::wstring& path) {
  if (!IsBareFileName(path)) return path;
  // The search of kProgramAndSystemFolders, in its order. A 32-bit program reads the system
  // folder through the same redirection as its loader does, so it sees the file that would load.
  if (std::wstring beside = ExistingFile(ExecutableFolder(), path); !beside.empty()) return beside;
  return ExistingFile(SystemFolder(), path);
}

void RestrictLibrarySearch() {
  // Also for the libraries that other libraries load by name, and those the system loads for the
  // process: never the current folder or PATH.
  SetDefaultDllDirectories(kProgramAndSystemFolders);
}

void* OpenDynamicLibrary(const std::wstring& path, std::wstring* reason) {
  // No error box from the system for a missing file or a bad image: the caller reports them. The
  // thread's own mode, so that no other thread runs without boxes meanwhile.
  DWORD previous_mode = 0;
  const bool mode_set =
      SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &previous_mode) != FALSE;

  HMODULE module = nullptr;
  if (IsBareFileName(path)) {
    module = LoadLibraryExW(path.c_str(), nullptr, kProgramAndSystemFolders);
  } else {
    // A path chosen by the operator, relative ones from the current folder as they meant it. The
    // library's own folder is searched for what it needs, before the program's and the system's.
    const std::wstring full = FullPathName(path);
    if (!full.empty()) {
      module = LoadLibraryExW(full.c_str(), nullptr,
                              LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | kProgramAndSystemFolders);
    }
  }
  const DWORD error = module == nullptr ? GetLastError() : ERROR_SUCCESS;

  if (mode_set) SetThreadErrorMode(previous_mode, nullptr);
  if (module == nullptr && reason != nullptr) *reason = LoadFailureText(error, path);
  return reinterpret_cast<void*>(module);
}

void* FindDynamicSymbol(void* module, const char* name) {
  if (module == nullptr) return nullptr;
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name));
}

void CloseDynamicLibrary(void* module) {
  if (module != nullptr) FreeLibrary(static_cast<HMODULE>(module));
}

std::wstring SystemLibraryFolders() {
  const std::wstring folder = SystemFolderOfThisProgram();
  return folder.empty() ? L"the system folder" : folder;
}

std::wstring ProgramFolderName() {
  const std::wstring folder = ExecutableFolder();
  return std::wstring(LastComponent(folder));
}

std::wstring DynamicLibraryFileName(std::wstring_view base_name) {
  return std::wstring(base_name) + L".dll";
}

}  // namespace kestova
