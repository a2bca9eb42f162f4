#pragma once

#include <string>
#include <string_view>

namespace kestova {

// Loading a shared library at run time, behind one small interface per host (dlopen on POSIX,
// LoadLibraryW on Windows). Modules are opaque pointers; nothing here throws.

// Loads the library at `path` (a bare file name follows the host's search rules). Returns null
// and the host's reason in `reason` when it cannot be loaded.
void* OpenDynamicLibrary(const std::wstring& path, std::wstring* reason);

// The address of an exported symbol, or null when the module does not export it.
void* FindDynamicSymbol(void* module, const char* name);

// Unloads a module returned by OpenDynamicLibrary; null is ignored.
void CloseDynamicLibrary(void* module);

// The host's file name for a library called `base_name`: "RobotLib" gives "RobotLib.dll" on
// Windows and "libRobotLib.so" elsewhere.
std::wstring DynamicLibraryFileName(std::wstring_view base_name);

}  // namespace kestova
