#include <dlfcn.h>

#include "platform/DynamicLibrary.h"
#include "platform/WideText.h"

namespace kestova {

// dlopen never looks in the current folder for a bare name; nothing to restrict.
void RestrictLibrarySearch() {}

void* OpenDynamicLibrary(const std::wstring& path, std::wstring* reason) {
  dlerror();  // forget any earlier failure, so the reason is this call's own
  // RTLD_NOW: a library with unresolved dependencies fails here, at start-up, not in mid-operation.
  void* module = dlopen(ToUtf8(path).c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr && reason != nullptr) {
    const char* text = dlerror();
    *reason = text != nullptr ? FromUtf8(text) : std::wstring();
  }
  return module;
}

void* FindDynamicSymbol(void* module, const char* name) {
  if (module == nullptr) return nullptr;
  return dlsym(module, name);
}

void CloseDynamicLibrary(void* module) {
  if (module != nullptr) dlclose(module);
}

std::wstring DynamicLibraryFileName(std::wstring_view base_name) {
  return L"lib" + std::wstring(base_name) + L".so";
}

}  // namespace kestova
