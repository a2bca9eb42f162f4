#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "fixtures/TempDirectory.h"
#include "platform/DiskFile.h"
#include "platform/WindowsError.h"

namespace kestova {
namespace {

using testing_support::TempDirectory;

TEST(DiskFileWin32Test, AMissingFileRecordsTheSystemsCodeAndText) {
  TempDirectory directory;
  DiskFile file;
  EXPECT_FALSE(file.OpenForReading((directory.path() / L"missing.fzp").wstring()));
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(file.Error(), static_cast<WindowsErrorCode>(ERROR_FILE_NOT_FOUND));
  // The system-allocated message and the 512-character buffer give the same one-line text.
  EXPECT_FALSE(file.ErrorText().empty());
  EXPECT_EQ(file.ErrorText(), WindowsErrorText(ERROR_FILE_NOT_FOUND));
}

TEST(DiskFileWin32Test, AClosedFileFailsWithoutTouchingTheProcessHandle) {
  DiskFile file;
  std::uint8_t byte = 0;
  std::uint32_t got = 5;
  EXPECT_FALSE(file.Read(&byte, 1, &got));
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(file.Error(), static_cast<WindowsErrorCode>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(file.Size(), -1);
}

// The long-path name must be one the system accepts. (Wine opens such a path without the prefix
// as well, so this shows the prefixed name works, not that the prefix is needed.)
TEST(DiskFileWin32Test, OpensAPathLongerThanTheClassicLimit) {
  TempDirectory directory;
  std::filesystem::path folder = directory.path();
  while (folder.wstring().size() < 300) folder /= std::wstring(40, L'd');
  const std::filesystem::path path = folder / L"firmware.fzp";
  // The set-up itself takes the prefixed form, which Windows needs beyond the classic limit.
  const std::filesystem::path prefixed_folder = L"\\\\?\\" + folder.wstring();
  std::filesystem::create_directories(prefixed_folder);
  {
    std::ofstream out(prefixed_folder / L"firmware.fzp", std::ios::binary);
    out << "12345";
  }
  struct RemoveLongFolder {
    std::filesystem::path root;
    ~RemoveLongFolder() {
      std::error_code ignored;
      std::filesystem::remove_all(root, ignored);
    }
  } remove{L"\\\\?\\" + (directory.path() / std::wstring(40, L'd')).wstring()};

  DiskFile file;
  ASSERT_TRUE(file.OpenForReading(path.wstring())) << file.Error();
  EXPECT_EQ(file.Size(), 5);
  char buffer[8] = {};
  std::uint32_t got = 0;
  EXPECT_TRUE(file.Read(buffer, sizeof buffer, &got));
  EXPECT_EQ(std::string(buffer, got), "12345");
}

}  // namespace
}  // namespace kestova
