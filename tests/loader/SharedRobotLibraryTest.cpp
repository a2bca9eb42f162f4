#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "fixtures/LoaderRig.h"
#include "fixtures/PeHead.h"
#include "fixtures/TempDirectory.h"
#include "loader/SharedRobotLibrary.h"
#include "platform/DynamicLibrary.h"
#include "platform/WideText.h"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace kestova::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

const std::wstring kWholeLibrary = FromUtf8(TEST_ROBOTLIB_PATH);
const std::wstring kLibraryWithoutSetRoboticDrive = FromUtf8(TEST_ROBOTLIB_PARTIAL_PATH);
constexpr RobotLibHandle kTestRobot = 0x2A;

std::u16string U16(const char* text) { return ToUtf16(FromUtf8(text)); }

// Every function, with answers that depend on their arguments.
void CallEveryFunction(SharedRobotLibrary* library) {
  EXPECT_EQ(library->Initialize(), 0u);
  const std::u16string debug_path = U16("dbg.txt");        // 7 characters
  const std::u16string trace_path = U16("trace-log.txt");  // 13 characters
  EXPECT_EQ(library->SetupDebugging(debug_path.c_str(), 5, trace_path.c_str()), 5083u);

  std::array<RobotLibHandle, 10> robots{};
  std::uint32_t count = 10;
  ASSERT_EQ(library->EnumRobots(robots.data(), &count), 0u);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(robots[0], kTestRobot);

  std::array<RobotLibChar, kLibraryTextChars> text{};
  ASSERT_EQ(library->GetErrorString(kTestRobot, 4711, text.data(), 256, 0), 0u);
  EXPECT_EQ(std::u16string(text.data()), U16("Error 4711"));
  EXPECT_EQ(library->GetErrorString(kTestRobot, 4711, text.data(), 256, 1), 87u);

  RobotStatusRecord status{};
  ASSERT_EQ(library->GetRobotStatus(kTestRobot, status.data()), 0u);
  EXPECT_EQ(status[5], kTestRobot);

  EXPECT_EQ(library->SystemAction(kTestRobot, 512), 420512u);
  EXPECT_EQ(library->OpenCloseDrive(0x10044, 1), 681u);  // drive letter 'D'
  EXPECT_EQ(library->SetRoboticDrive(kTestRobot, 0x10044, 0, 1), 42068001u);
  EXPECT_EQ(library->Destroy(), 0u);
}

// The whole test library as this platform's compiler exports it and, on 32-bit Windows, under the
// other decoration of __stdcall names.
std::vector<std::wstring> WholeLibraries() {
  std::vector<std::wstring> libraries{kWholeLibrary};
#ifdef TEST_ROBOTLIB_UNDERSCORED_PATH
  libraries.push_back(FromUtf8(TEST_ROBOTLIB_UNDERSCORED_PATH));
#endif
  return libraries;
}

TEST(SharedRobotLibraryTest, CallsReachTheLoadedLibraryWithTheirArguments) {
  for (const std::wstring& path : WholeLibraries()) {
    SCOPED_TRACE(ToUtf8(path));
#if defined(_WIN32) && !defined(_WIN64)
    // The libraries export decorated names only: the plain one is looked up in vain first.
    void* module = OpenDynamicLibrary(path, nullptr);
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(FindDynamicSymbol(module, "RobotLib_SetRoboticDrive"), nullptr);
    CloseDynamicLibrary(module);
#endif
    std::wstring error = L"stale";
    std::unique_ptr<SharedRobotLibrary> library = SharedRobotLibrary::Load(path, &error);
    ASSERT_NE(library, nullptr) << ToUtf8(error);
    EXPECT_EQ(error, L"");
    CallEveryFunction(library.get());
  }
}

TEST(SharedRobotLibraryTest, LoaderRunsOverTheLoadedLibrary) {
  std::wstring error;
  std::unique_ptr<SharedRobotLibrary> library = SharedRobotLibrary::Load(kWholeLibrary, &error);
  ASSERT_NE(library, nullptr) << ToUtf8(error);
  library->Initialize();
  VirtualPauses pauses;
  ScriptedUsbPrintBus bus(pauses);
  LoaderPortList ports;
  KestovaLoader loader(kTestRobot, LoaderSeams{library.get(), &pauses, &bus, &ports},
                       MakeInertCommands<InertCommands>);
  bus.devices.push_back(ScriptedUsbPrintBus::Device{LoaderPath(L"0036", L"K4200"), {}, 0, false});
  bus.devices.push_back(ScriptedUsbPrintBus::Device{LoaderPath(L"0033", L"KSE3"), {}, 0, false});

  ASSERT_TRUE(loader.RefreshRobotInfo()) << ToUtf8(loader.GetLastErrorText());
  EXPECT_EQ(loader.GetModelName(), L"Test Robot SE #1");
  EXPECT_EQ(loader.GetFirmwareVersion(), L"9.87");
  // An SE-3 by its name: the refresh takes that model's device.
  ASSERT_NE(loader.GetPort(), nullptr);
  EXPECT_EQ(loader.GetPort()->Path(), LoaderPath(L"0033", L"KSE3"));
  ASSERT_EQ(loader.GetDriveCount(), 2u);
  EXPECT_EQ(loader.GetDriveLetter(1), L'E');
  EXPECT_EQ(ReadUtf16LeText(loader.GetDriveRecord(1), kDriveInfoNameOffset), L"Drive E");
  EXPECT_EQ(ReadLe32(loader.GetDriveRecord(1), kDriveInfoRoboticPositionOffset), 1u);

  // The library answers OpenCloseDrive with a non-zero code; its text arrives through the binding.
  EXPECT_FALSE(loader.CloseDriveTray(0));
  EXPECT_EQ(loader.GetLastErrorText(), L"Close drive tray failed - Error 681");
  library->Destroy();
}

TEST(SharedRobotLibraryTest, MissingSymbolNamesTheSymbolAndTheFile) {
  std::wstring error;
  EXPECT_EQ(SharedRobotLibrary::Load(kLibraryWithoutSetRoboticDrive, &error), nullptr);
  EXPECT_THAT(error, HasSubstr(L"RobotLib_SetRoboticDrive"));
  EXPECT_THAT(error, HasSubstr(kLibraryWithoutSetRoboticDrive));
  // Only the missing one is named.
  EXPECT_THAT(error, Not(HasSubstr(L"RobotLib_SetupDebugging")));
  EXPECT_THAT(error, Not(HasSubstr(L"RobotLib_Destroy")));
}

TEST(SharedRobotLibraryTest, MissingFileNamesTheFile) {
  const std::wstring path =
      (std::filesystem::path(kWholeLibrary).parent_path() / L"no-such-robot-library.so").wstring();
  std::wstring error;
  EXPECT_EQ(SharedRobotLibrary::Load(path, &error), nullptr);
  EXPECT_THAT(error, HasSubstr(path));
  EXPECT_THAT(error, HasSubstr(L"Cannot load"));
  // Once: the system loader's own copy of the name is not repeated.
  EXPECT_EQ(error.find(path), error.rfind(path));
  // Callers that do not want the text may pass none.
  EXPECT_EQ(SharedRobotLibrary::Load(path, nullptr), nullptr);
}

#ifndef _WIN32
// The first bytes of an ELF shared library: identification, type ET_DYN and the machine, padded to
// the size of a 64-bit header. `elf_class` 1 is 32-bit, 2 is 64-bit; little-endian.
std::string ElfHeader(unsigned char elf_class, std::uint16_t machine) {
  std::string header(64, '\0');
  header.replace(0, 4,
                 "\x7f"
                 "ELF");
  header[4] = static_cast<char>(elf_class);
  header[5] = 1;   // little-endian
  header[6] = 1;   // version
  header[16] = 3;  // ET_DYN
  header[18] = static_cast<char>(machine & 0xFF);
  header[19] = static_cast<char>(machine >> 8);
  header[20] = 1;
  return header;
}

// A file that is no library, or a library for another machine, is refused with one line that
// names the file and says why, before the system loader sees it.
TEST(SharedRobotLibraryTest, WrongArchitectureOrNoLibraryGivesOneLineWithFileAndReason) {
  // Another class than this program's, and the same class on another machine.
#if defined(__aarch64__)
  const std::string other_machine = ElfHeader(sizeof(void*) == 8 ? 2 : 1, 62);
  const std::wstring other_machine_name = L"x86-64";
#else
  const std::string other_machine = ElfHeader(sizeof(void*) == 8 ? 2 : 1, 183);
  const std::wstring other_machine_name = L"AArch64";
#endif
  const std::string other_class = sizeof(void*) == 8 ? ElfHeader(1, 3) : ElfHeader(2, 62);
  const std::wstring other_class_name = sizeof(void*) == 8 ? L"32-bit i386" : L"64-bit x86-64";
  const std::wstring this_class = sizeof(void*) == 8 ? L"64-bit " : L"32-bit ";
  struct Case {
    const char* file;
    std::string content;
    std::wstring reason;  // what the line must say after the file's name
  };
  const std::vector<Case> cases = {
      {"notes.txt", "Robot library goes here\n", L"\": it is not a shared library"},
      {"empty.so", "", L"\": it is not a shared library"},
      {"libRobotLib-class.so", other_class,
       L"\": it is built for " + other_class_name + L", this program for " + this_class},
      {"libRobotLib-machine.so", other_machine,
       L"\": it is built for " + this_class + other_machine_name + L", this program for " +
           this_class},
  };
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("kestova-robotlib-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::filesystem::path file = folder / c.file;
    std::ofstream(file, std::ios::binary) << c.content;
    std::wstring error;
    EXPECT_EQ(SharedRobotLibrary::Load(file.wstring(), &error), nullptr);
    EXPECT_THAT(error, ::testing::StartsWith(L"Cannot load the robot library \"" + file.wstring() +
                                             c.reason));
    EXPECT_EQ(error.find(L'\n'), std::wstring::npos);
  }
  std::filesystem::remove_all(folder);
}
#endif

#ifndef _WIN32
// One text says which file and why: the system's reason follows the file's name.
TEST(SharedRobotLibraryTest, AFileThatIsNoLibraryGivesTheFileAndTheSystemsReason) {
  testing_support::TempDirectory folder;
  const std::wstring path = (folder.path() / SharedRobotLibrary::DefaultFileName()).wstring();
  std::ofstream(std::filesystem::path(path)) << "This is text, not a program image.\n";

  std::wstring error;
  EXPECT_EQ(SharedRobotLibrary::Load(path, &error), nullptr);
  const std::wstring head = L"Cannot load the robot library \"" + path + L"\": ";
  ASSERT_EQ(error.substr(0, head.size()), head) << ToUtf8(error);
  EXPECT_GT(error.size(), head.size() + 1) << "no reason given";
}
#endif

// The operator learns which program to start, or that the file is no library at all, in one
// sentence that names the file; the system would call all of these a bad image. The program to
// start is where the install has it: beside this one in the ZIP, in the other MSI.
TEST(SharedRobotLibraryTest, TheLibrarysHeaderTellsTheOtherArchitectureOrNoLibrary) {
  using Install = SharedRobotLibrary::Install;
  const std::wstring text_32_under_64 =
      L"RobotLib.dll is a 32-bit library; this is the 64-bit Kestova Utilities. Start the "
      L"32-bit program in the x86 folder.";
  const std::wstring text_64_under_32 =
      L"RobotLib.dll is a 64-bit library; this is the 32-bit Kestova Utilities. Start the "
      L"64-bit program in the x64 folder.";
  const std::wstring msi_32_under_64 =
      L"RobotLib.dll is a 32-bit library; this is the 64-bit Kestova Utilities. Install the "
      L"32-bit Kestova Utilities from its x86 MSI and start that.";
  const std::wstring msi_64_under_32 =
      L"RobotLib.dll is a 64-bit library; this is the 32-bit Kestova Utilities. Install the "
      L"64-bit Kestova Utilities from its x64 MSI and start that.";
  const std::wstring no_library = L"RobotLib.dll is not a library: it is no Windows program image.";
  struct Case {
    PeHeader header;
    PeMachine program;
    Install install;
    std::optional<std::wstring> refusal;
  };
  const Case cases[] = {
      {{true, 0x014C}, PeMachine::kX64, Install::kZipFolder, text_32_under_64},
      {{true, 0x8664}, PeMachine::kX86, Install::kZipFolder, text_64_under_32},
      {{true, 0x014C}, PeMachine::kX64, Install::kMsi, msi_32_under_64},
      {{true, 0x8664}, PeMachine::kX86, Install::kMsi, msi_64_under_32},
      {{true, 0x014C}, PeMachine::kX86, Install::kMsi, std::nullopt},
      {{true, 0x8664}, PeMachine::kX64, Install::kZipFolder, std::nullopt},
      {{false, 0}, PeMachine::kX64, Install::kMsi, no_library},
      {{false, 0x014C}, PeMachine::kX86, Install::kZipFolder, no_library},
      {{true, 0xAA64},
       PeMachine::kX64,
       Install::kMsi,
       L"RobotLib.dll is a library for another processor (machine 0xAA64); this is the 64-bit "
       L"Kestova Utilities."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header.machine);
    EXPECT_EQ(
        SharedRobotLibrary::LibraryImageRefusal(c.header, L"RobotLib.dll", c.program, c.install),
        c.refusal);
  }
  // The ZIP's folders, in any letter case; any other folder is an MSI's.
  for (const wchar_t* zip : {L"x64", L"x86", L"X64"}) {
    EXPECT_EQ(SharedRobotLibrary::InstallOf(zip), Install::kZipFolder) << ToUtf8(zip);
  }
  for (const wchar_t* msi : {L"Kestova Utilities", L"x64 old", L""}) {
    EXPECT_EQ(SharedRobotLibrary::InstallOf(msi), Install::kMsi) << ToUtf8(msi);
  }
}

#ifdef _WIN32
// Before the system sees the file: the name as the operator gave it, and the one sentence alone.
TEST(SharedRobotLibraryTest, ALibraryOfTheOtherArchitectureOrNoImageIsRefusedByItsHeader) {
  testing_support::TempDirectory folder;
  const bool is_64 = sizeof(void*) == 8;
  const struct {
    const wchar_t* file;
    std::string content;
    std::wstring error;
  } cases[] = {
      {L"RobotLib.dll", "This is text, not a program image.\n",
       L"RobotLib.dll is not a library: it is no Windows program image."},
      // The test runs from a build folder, which is no ZIP's x64 or x86 folder.
      {L"Other.dll", PeHead(is_64 ? 0x014C : 0x8664),
       is_64 ? L"Other.dll is a 32-bit library; this is the 64-bit Kestova Utilities. Install the "
               L"32-bit Kestova Utilities from its x86 MSI and start that."
             : L"Other.dll is a 64-bit library; this is the 32-bit Kestova Utilities. Install the "
               L"64-bit Kestova Utilities from its x64 MSI and start that."},
  };
  for (const auto& c : cases) {
    const std::filesystem::path path = folder.path() / c.file;
    std::ofstream(path, std::ios::binary) << c.content;
    std::wstring error;
    EXPECT_EQ(SharedRobotLibrary::Load(path.wstring(), &error), nullptr);
    EXPECT_EQ(error, c.error);
  }
}
#endif

TEST(SharedRobotLibraryTest, EachLoadIsItsOwnUntilTheLastOneCloses) {
  // Two bindings of one file share the module; destroying one must not unload it under the other.
  std::wstring error;
  auto first = SharedRobotLibrary::Load(kWholeLibrary, &error);
  auto second = SharedRobotLibrary::Load(kWholeLibrary, &error);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  first.reset();
  EXPECT_EQ(second->SystemAction(kTestRobot, 8), 420008u);
}

TEST(SharedRobotLibraryTest, DefaultFileNameIsTheHostsLibraryName) {
#ifdef _WIN32
  EXPECT_EQ(SharedRobotLibrary::DefaultFileName(), L"RobotLib.dll");
#else
  EXPECT_EQ(SharedRobotLibrary::DefaultFileName(), L"libRobotLib.so");
#endif
}

}  // namespace
}  // namespace kestova::testing
