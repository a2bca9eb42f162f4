/*
 * Shows what RestrictLibrarySearch does to plain LoadLibraryW calls. One copy of the test library
 * is loaded from the current folder first, then the restriction is applied and a second copy there
 * must be missed, while the program's folder and the system's still serve. Nothing here lifts the
 * restriction, so the first load has to come before it.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>

#include "fixtures/TempDirectory.h"
#include "platform/DynamicLibrary.h"
#include "platform/win32/LibrarySearchSupport.h"

namespace kestova {
namespace {

namespace fs = std::filesystem;
using testing_support::BuiltLibrary;
using testing_support::CallExport;
using testing_support::ProgramFolder;
using testing_support::ScopedCurrentFolder;
using testing_support::ScopedFile;
using testing_support::TempDirectory;
using testing_support::UniqueLibraryName;

// After the restriction, even the system's plain load (as other libraries and the system itself
// use it) no longer looks in the current folder, while the program's folder and the system's
// still serve.
TEST(LibrarySearchRestrictionTest, PlainLoadsNoLongerLookInTheCurrentFolder) {
  const fs::path standalone = BuiltLibrary(LIBRARY_SEARCH_STANDALONE_PATH);
  TempDirectory planted;
  // Two names, because Windows can hand back a module already loaded under a name without
  // searching for it.
  const std::wstring before_name = UniqueLibraryName();
  const std::wstring after_name = UniqueLibraryName();
  fs::copy_file(standalone, planted.path() / before_name);
  fs::copy_file(standalone, planted.path() / after_name);
  const ScopedFile beside(ProgramFolder() / UniqueLibraryName());
  fs::copy_file(standalone, beside.path());
  // Declared after `planted`, so the previous current folder is restored before that directory
  // object is destroyed.
  ScopedCurrentFolder current(planted.path());

  const HMODULE before = LoadLibraryW(before_name.c_str());
  EXPECT_NE(before, nullptr) << "the plain search did not look in the current folder to begin with";
  if (before != nullptr) FreeLibrary(before);

  RestrictLibrarySearch();

  EXPECT_EQ(LoadLibraryW(after_name.c_str()), nullptr);
  // Tells a library that was not found from one that was found but failed to load.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  const HMODULE from_program = LoadLibraryW(beside.path().filename().c_str());
  EXPECT_NE(from_program, nullptr);
  EXPECT_EQ(CallExport(from_program, "LibrarySearchStandaloneValue"), 4711);
  if (from_program != nullptr) FreeLibrary(from_program);
  const HMODULE system = LoadLibraryW(L"advapi32.dll");
  EXPECT_NE(system, nullptr);
  if (system != nullptr) FreeLibrary(system);
}

}  // namespace
}  // namespace kestova
