#include <windows.h>

#include "platform/DynamicLibrary.h"
#include "platform/WindowsError.h"

namespace kestova {

void* OpenDynamicLibrary(const std::wstring& path, std::wstring* reason) {
  // No error boxes from the system for a missing file or a bad image: the caller reports them.
  const UINT previous_mode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  HMODULE module = LoadLibraryW(path.c_str());
  const DWORD error = module == nullptr ? GetLastError() : ERROR_SUCCESS;
  SetErrorMode(previous_mode);
  if (module == nullptr && reason != nullptr) *reason = WindowsErrorText(error);
  return reinterpret_cast<void*>(module);
}

void* FindDynamicSymbol(void* module, const char* name) {
  if (module == nullptr) return nullptr;
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name));
}

void CloseDynamicLibrary(void* module) {
  if (module != nullptr) FreeLibrary(static_cast<HMODULE>(module));
}

std::wstring DynamicLibraryFileName(std::wstring_view base_name) {
  return std::wstring(base_name) + L".dll";
}

}  // namespace kestova
