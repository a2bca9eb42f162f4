#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <cwctype>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "fixtures/TempDirectory.h"
#include "platform/DynamicLibrary.h"
#include "platform/WideText.h"
#include "platform/WindowsError.h"
#include "platform/win32/LibrarySearchSupport.h"

namespace kestova {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;
using testing_support::BuiltLibrary;
using testing_support::CallExport;
using testing_support::ProgramFolder;
using testing_support::ScopedCurrentFolder;
using testing_support::ScopedFile;
using testing_support::ScopedPathFolder;
using testing_support::TempDirectory;
using testing_support::UniqueLibraryName;

const fs::path kStandalone = BuiltLibrary(LIBRARY_SEARCH_STANDALONE_PATH);
const fs::path kDependent = BuiltLibrary(LIBRARY_SEARCH_DEPENDENT_PATH);

// Where the operator is told the library was looked for after the program's folder: the system's
// folder as this program sees it, which for a 32-bit program on 64-bit Windows is SysWOW64.
TEST(DynamicLibraryWin32Test, TheSystemFolderNamedIsTheOneThisProgramsLibrariesComeFrom) {
  BOOL under_wow64 = FALSE;
  ASSERT_TRUE(IsWow64Process(GetCurrentProcess(), &under_wow64));
  std::wstring folder = SystemLibraryFolders();
  for (wchar_t& c : folder) c = static_cast<wchar_t>(towlower(c));
  EXPECT_TRUE(folder.ends_with(under_wow64 ? L"\\syswow64" : L"\\system32")) << ToUtf8(folder);
}

// The tool runs as administrator: a library by the robot library's name planted in the current
// folder or in a folder on PATH must not be loaded. The system's plain search would take both.
TEST(DynamicLibraryWin32Test, ANameIsLookedForNeitherInTheCurrentFolderNorOnPath) {
  for (const bool on_path : {false, true}) {
    SCOPED_TRACE(on_path ? "on PATH" : "in the current folder");
    TempDirectory planted;
    const std::wstring name = UniqueLibraryName();
    fs::copy_file(kStandalone, planted.path() / name);
    std::optional<ScopedCurrentFolder> current;
    std::optional<ScopedPathFolder> path;
    if (on_path) {
      path.emplace(planted.path());
    } else {
      current.emplace(planted.path());
    }

    std::wstring reason;
    void* module = OpenDynamicLibrary(name, &reason);
    EXPECT_EQ(module, nullptr);
    CloseDynamicLibrary(module);
    EXPECT_THAT(reason, HasSubstr(WindowsErrorText(ERROR_MOD_NOT_FOUND)));

    // The planted library is there to be found: the system's plain search takes it.
    const HMODULE plain = LoadLibraryW(name.c_str());
    EXPECT_NE(plain, nullptr) << "the plain search did not find the planted library";
    if (plain != nullptr) FreeLibrary(plain);
  }
}

TEST(DynamicLibraryWin32Test, ANameIsFoundBesideTheProgram) {
  const ScopedFile beside(ProgramFolder() / UniqueLibraryName());
  fs::copy_file(kStandalone, beside.path());
  // Not from the current folder, whatever it is.
  TempDirectory elsewhere;
  ScopedCurrentFolder current(elsewhere.path());

  std::wstring reason;
  void* module = OpenDynamicLibrary(beside.path().filename().wstring(), &reason);
  ASSERT_NE(module, nullptr) << ToUtf8(reason);
  EXPECT_EQ(CallExport(module, "LibrarySearchStandaloneValue"), 4711);
  CloseDynamicLibrary(module);
}

TEST(DynamicLibraryWin32Test, ALibraryGivenByPathFindsWhatItNeedsBesideIt) {
  // Neither the program's folder nor the current one holds the library the dependent one imports.
  TempDirectory elsewhere;
  struct Case {
    fs::path current_folder;
    fs::path path;
  };
  const Case cases[] = {
      {elsewhere.path(), kDependent},
      // A relative path is the operator's own choice, taken from the current folder.
      {kDependent.parent_path().parent_path(),
       kDependent.parent_path().filename() / kDependent.filename()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.string());
    ScopedCurrentFolder current(c.current_folder);
    std::wstring reason;
    void* module = OpenDynamicLibrary(c.path.wstring(), &reason);
    ASSERT_NE(module, nullptr) << ToUtf8(reason);
    EXPECT_EQ(CallExport(module, "LibrarySearchDependentValue"), 4712);
    CloseDynamicLibrary(module);
  }
}

TEST(DynamicLibraryWin32Test, AFileThatIsNoLibraryGivesTheSystemsReasonWithTheFilesName) {
  TempDirectory folder;
  const fs::path path = folder.path() / L"not-a-library.dll";
  std::ofstream(path) << "This is text, not a program image.\n";

  std::wstring reason;
  EXPECT_EQ(OpenDynamicLibrary(path.wstring(), &reason), nullptr);
  // The system's message for a bad image holds an insert for the file; the file's name is there
  // in its place.
  EXPECT_THAT(reason, HasSubstr(L"not-a-library.dll"));
  EXPECT_THAT(reason, Not(HasSubstr(L"%1")));
}

}  // namespace
}  // namespace kestova
