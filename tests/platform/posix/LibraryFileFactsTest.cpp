// What the support report tells of a robot-library file, for the files a technician meets: the
// library, a link to its versioned file, a Windows library copied over, a file of another kind, a
// missing one, and a bare name the process has or has not loaded.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "fixtures/PeHead.h"
#include "fixtures/TempDirectory.h"
#include "platform/DynamicLibrary.h"
#include "platform/WideText.h"

namespace kestova {
namespace {

namespace fs = std::filesystem;

TEST(LibraryFileFactsTest, TellsTheFileItsSizeMachineAndVersion) {
  testing_support::TempDirectory folder;
  // This test program stands in for a library: an ELF file of this machine.
  const fs::path versioned = folder.path() / "libRobotLib.so.2.1.0";
  fs::copy_file("/proc/self/exe", versioned);
  fs::create_symlink(versioned.filename(), folder.path() / "libRobotLib.so");
  std::ofstream(folder.path() / "RobotLib.dll", std::ios::binary) << testing::PeHead(0x014C);
  std::ofstream(folder.path() / "notes.so") << "not a library\n";

  const LibraryFileFacts linked = DescribeLibraryFile((folder.path() / "libRobotLib.so").wstring());
  EXPECT_TRUE(linked.present);
  EXPECT_EQ(linked.file, (folder.path() / "libRobotLib.so").wstring());
  EXPECT_EQ(linked.size, fs::file_size(versioned));
  EXPECT_EQ(linked.version, L"2.1.0");
#if defined(__x86_64__)
  EXPECT_EQ(linked.machine, L"64-bit x86-64");
#elif defined(__aarch64__)
  EXPECT_EQ(linked.machine, L"64-bit AArch64");
#endif

  const struct {
    const char* name;
    const wchar_t* machine;
  } others[] = {{"RobotLib.dll", L"a Windows image for x86"},
                {"notes.so", L"not a shared library"}};
  for (const auto& other : others) {
    const LibraryFileFacts facts = DescribeLibraryFile((folder.path() / other.name).wstring());
    EXPECT_TRUE(facts.present) << other.name;
    EXPECT_EQ(facts.machine, other.machine) << other.name;
    EXPECT_EQ(facts.version, L"") << other.name;
  }

  const LibraryFileFacts missing = DescribeLibraryFile((folder.path() / "gone.so").wstring());
  EXPECT_FALSE(missing.present);
  EXPECT_EQ(missing.file, (folder.path() / "gone.so").wstring());
}

// A bare name is the file the process loaded under it, or no file at all: the report never loads
// a library to find out.
TEST(LibraryFileFactsTest, ABareNameIsTheFileLoadedUnderIt) {
  const LibraryFileFacts loaded = DescribeLibraryFile(L"libc.so.6");
  EXPECT_TRUE(loaded.present);
  EXPECT_EQ(loaded.file.front(), L'/') << ToUtf8(loaded.file);
  EXPECT_EQ(loaded.version, L"6");

  const LibraryFileFacts not_loaded = DescribeLibraryFile(L"libRobotLib.so");
  EXPECT_FALSE(not_loaded.present);
  EXPECT_EQ(not_loaded.file, L"libRobotLib.so");
}

}  // namespace
}  // namespace kestova
