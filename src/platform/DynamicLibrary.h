#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kestova {

// Loading a shared library at run time, behind one small interface per host (dlopen on POSIX,
// LoadLibraryExW on Windows). Modules are opaque pointers; nothing here throws.

// Loads the library at `path`. On Windows a bare file name is looked for in the executable's
// folder and then in the system folder only, never in the current folder or on PATH; a path with
// a folder is made absolute, and the libraries it needs are looked for beside it first. Elsewhere
// a bare file name follows the host's search rules. Returns null and the host's reason in
// `reason` when it cannot be loaded; no system box is shown.
void* OpenDynamicLibrary(const std::wstring& path, std::wstring* reason);

// The file that OpenDynamicLibrary would open for `path`, where the host can tell without loading
// it: a path with a folder as it is; a bare file name on Windows in the executable's folder, then
// in the system folder. Empty when it cannot tell or no such file is there.
std::wstring DynamicLibraryFile(const std::wstring& path);

// What the support report tells of a library file.
struct LibraryFileFacts {
  // The file looked at: `path` itself, or for a bare file name the file this process has loaded
  // under that name (on Windows the file DynamicLibraryFile finds); the bare name when there is
  // none.
  std::wstring file;
  bool present = false;
  std::uintmax_t size = 0;
  // What its header says it is built for ("64-bit x86-64"), or what else it is; empty when the
  // file could not be read.
  std::wstring machine;
  // The version its file name carries after ".so." once links are followed (on Windows the file
  // version of its version resource); empty when none.
  std::wstring version;
};

// The facts of the library `path` names, as OpenDynamicLibrary would take it; never loads it.
LibraryFileFacts DescribeLibraryFile(const std::wstring& path);

// The address of an exported symbol, or null when the module does not export it.
void* FindDynamicSymbol(void* module, const char* name);

// Unloads a module returned by OpenDynamicLibrary; null is ignored.
void CloseDynamicLibrary(void* module);

// Limits, for the whole process, where libraries loaded by name are looked for: on Windows the
// executable's folder and the system folder (also for what the system and other libraries load).
// Meant to be called first thing at start-up; nothing to do elsewhere.
void RestrictLibrarySearch();

// Where the host looks for a library given by bare file name after the program's folder, in words
// for the operator: the system folder's path on Windows, the system's library path elsewhere.
std::wstring SystemLibraryFolders();

// The name of the folder the running program lies in (the last part of its path), as an install
// may tell it (the Windows ZIP's "x64" and "x86"); empty where it cannot be told.
std::wstring ProgramFolderName();

// The host's file name for a library called `base_name`: "RobotLib" gives "RobotLib.dll" on
// Windows and "libRobotLib.so" elsewhere.
std::wstring DynamicLibraryFileName(std::wstring_view base_name);

}  // namespace kestova
