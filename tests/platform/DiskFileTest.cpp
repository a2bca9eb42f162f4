/*
 * Checks DiskFile against real files: opening, reading to the end, closing, and the error code it
 * keeps. The fixture writes known bytes into a temporary directory, and each test opens them
 * through DiskFile and compares contents, size or error. Return values tell whether a call worked,
 * while the recorded error stays from the last failure. The closing test, for hosts other than
 * Windows, covers special files and names that are not UTF-8.
 */
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fixtures/TempDirectory.h"
#include "platform/DiskFile.h"
#include "platform/HostPath.h"
#include "platform/WindowsError.h"

namespace kestova {
namespace {

using testing_support::TempDirectory;

class DiskFileTest : public ::testing::Test {
 protected:
  // Creates the file and returns its full path. The stream is closed when the function returns, so
  // the bytes are on disk before a test opens the file.
  std::filesystem::path WriteFile(const std::filesystem::path& name,
                                  const std::vector<std::uint8_t>& bytes) {
    const auto path = directory_.path() / name;
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return path;
  }

  static std::vector<std::uint8_t> Pattern(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    // i * 7 alone repeats every 256 bytes, which would make all 4096-byte blocks equal. Adding i /
    // 251 shifts them: byte 0 is 0 and byte 4096 is 16, so a repeated or swapped block is noticed.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    return bytes;
  }

  TempDirectory directory_;
};

TEST_F(DiskFileTest, ReadsAWholeFileInBlocksThenReportsItsEnd) {
  const auto bytes = Pattern(70001);  // not a multiple of the block size
  const auto path = WriteFile("firmware.fzp", bytes);

  DiskFile file;
  ASSERT_TRUE(file.OpenForReading(path.wstring()));
  EXPECT_TRUE(file.IsOpen());
  EXPECT_EQ(file.Size(), 70001);

  std::vector<std::uint8_t> read_back;
  std::uint8_t block[4096];
  std::uint32_t got = 0;
  // In full blocks, 70001 bytes are 17 times 4096 and a rest of 369. The end shows as a successful
  // read of 0 bytes, not as an error. The assertion leaves the test on a failed read, which could
  // otherwise loop without end.
  do {
    ASSERT_TRUE(file.Read(block, sizeof block, &got));
    read_back.insert(read_back.end(), block, block + got);
  } while (got > 0);
  EXPECT_EQ(read_back, bytes);
  EXPECT_EQ(file.Error(), 0u);
}

TEST_F(DiskFileTest, ReadsIntoOneBufferOfTheFileSizeWithoutCountPointer) {
  const auto bytes = Pattern(300);
  const auto path = WriteFile("small.fzp", bytes);
  DiskFile file;
  ASSERT_TRUE(file.OpenForReading(path.wstring()));
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(file.Size()));
  // The count pointer may be null when the caller does not need the number of bytes read.
  ASSERT_TRUE(file.Read(buffer.data(), static_cast<std::uint32_t>(buffer.size()), nullptr));
  EXPECT_EQ(buffer, bytes);
}

TEST_F(DiskFileTest, MissingFileRecordsFileNotFoundWithTheHostText) {
  DiskFile file;
  EXPECT_FALSE(file.OpenForReading((directory_.path() / "absent.fzp").wstring()));
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(file.Error(), win_error::kFileNotFound);
  // The code is kept in the object and also set as the last Windows error, so both ways of asking
  // agree.
  EXPECT_EQ(LastWindowsError(), win_error::kFileNotFound);
  EXPECT_FALSE(file.ErrorText().empty());
  EXPECT_EQ(file.ErrorText(), WindowsErrorText(win_error::kFileNotFound));
}

TEST_F(DiskFileTest, ClosedFileFailsSizeAndReadWithInvalidHandle) {
  DiskFile file;
  // An object that was never opened reports -1, which differs from the 0 of an empty file, and
  // records the invalid handle.
  EXPECT_EQ(file.Size(), -1);
  EXPECT_EQ(file.Error(), win_error::kInvalidHandle);

  const auto path = WriteFile("x.bin", Pattern(10));
  ASSERT_TRUE(file.OpenForReading(path.wstring()));
  file.Close();
  file.Close();  // a second close is harmless
  EXPECT_FALSE(file.IsOpen());
  std::uint8_t byte = 0;
  std::uint32_t got = 99;
  EXPECT_FALSE(file.Read(&byte, 1, &got));
  // A failed read sets the count to 0, so the 99 does not survive.
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(file.Error(), win_error::kInvalidHandle);
}

TEST_F(DiskFileTest, RecordedErrorOutlivesLaterSuccess) {
  const auto path = WriteFile("present.bin", Pattern(5));
  DiskFile file;
  ASSERT_FALSE(file.OpenForReading((directory_.path() / "absent.bin").wstring()));
  ASSERT_TRUE(file.OpenForReading(path.wstring()));
  EXPECT_EQ(file.Size(), 5);
  // Success does not reset the recorded error. Whether a call worked must be read from its return
  // value, not from Error().
  EXPECT_EQ(file.Error(), win_error::kFileNotFound);
}

TEST_F(DiskFileTest, CreateAlwaysTruncatesAnExistingFile) {
  const auto path = WriteFile("log.txt", Pattern(64));
  DiskFile file;
  ASSERT_TRUE(file.Open(path.wstring(), DiskFile::kGenericRead | DiskFile::kGenericWrite, 0,
                        DiskFile::kCreateAlways, DiskFile::kFileAttributeNormal));
  // The 64 bytes written before are gone as soon as the file is opened.
  EXPECT_EQ(file.Size(), 0);
}

TEST_F(DiskFileTest, OpenExistingDoesNotCreate) {
  const auto path = directory_.path() / "never.txt";
  DiskFile file;
  EXPECT_FALSE(file.Open(path.wstring(), DiskFile::kGenericWrite, 0, DiskFile::kOpenExisting,
                         DiskFile::kFileAttributeNormal));
  EXPECT_EQ(file.Error(), win_error::kFileNotFound);
  // Asking for write access does not create the file either.
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(DiskFileTest, DirectoryIsNoFileToOpen) {
  DiskFile file;
  EXPECT_FALSE(file.OpenForReading(directory_.path().wstring()));
  EXPECT_FALSE(file.IsOpen());
  EXPECT_NE(file.Error(), 0u);
  EXPECT_FALSE(file.ErrorText().empty());
}

TEST_F(DiskFileTest, OpensNamesOutsideAscii) {
  // The name on disk is UTF-8; std::filesystem's own wide conversion depends on the locale.
  WriteFile(std::filesystem::path(u8"Firmware \u00e9\u4e2d\U0001F4BE.fzp"), Pattern(3));
  // Only the directory goes through the library's conversion; the name is spelled out as wide
  // text. Its last character lies beyond U+FFFF, so it takes four bytes in UTF-8 and two units
  // where wchar_t has 16 bits.
  const std::wstring path = directory_.path().wstring() + L"/Firmware \u00e9\u4e2d\U0001F4BE.fzp";
  DiskFile file;
  ASSERT_TRUE(file.OpenForReading(path));
  EXPECT_EQ(file.Size(), 3);
}

#ifndef _WIN32
// A firmware file that is a FIFO or a device is refused as a folder is on Windows, at once: nothing
// waits for a writer, nothing reads a device without end. A name that is no UTF-8 opens.
TEST_F(DiskFileTest, OnlyAFileOfTheDiscOpensWhateverItsName) {
  const std::filesystem::path fifo = directory_.path() / "firmware.fzp";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::filesystem::path& special : {fifo, std::filesystem::path("/dev/zero")}) {
    SCOPED_TRACE(special.string());
    DiskFile file;
    EXPECT_FALSE(file.OpenForReading(PathFromFs(special)));
    EXPECT_EQ(file.Error(), win_error::kAccessDenied);
  }
  // The byte 0xFF never occurs in UTF-8, so this name cannot be decoded. It opens only if
  // PathFromFs and DiskFile carry the byte through unchanged.
  WriteFile("fw\xff.bin", Pattern(5));
  DiskFile named;
  ASSERT_TRUE(named.OpenForReading(PathFromFs(directory_.path() / "fw\xff.bin")));
  EXPECT_EQ(named.Size(), 5);
}
#endif

}  // namespace
}  // namespace kestova
