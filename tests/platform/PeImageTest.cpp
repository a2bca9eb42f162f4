/*
 * Checks how the machine type is found in a PE image, using one table of good and broken heads for
 * two routes: parsing bytes in memory and reading a file. Both must agree on whether the bytes are
 * an image and, if so, for which machine.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>

#include "fixtures/PeHead.h"
#include "fixtures/TempDirectory.h"
#include "platform/PeImage.h"

namespace kestova::testing {
namespace {

// The span points into the string, which must outlive it.
std::span<const std::byte> Bytes(const std::string& text) {
  return std::as_bytes(std::span<const char>(text.data(), text.size()));
}

struct HeadCase {
  const char* what;
  std::string bytes;
  bool is_image;
  std::uint16_t machine;
};

std::vector<HeadCase> HeadCases() {
  std::string no_signature = PeHead(0x014C);
  no_signature[0x80] = 'N';
  std::string pointing_past_the_end = PeHead(0x8664);
  // Offset 0x3C holds the little-endian position of the PE header; changing its low byte moves
  // that position to 0xF0, behind the last byte of this head.
  pointing_past_the_end[0x3C] = static_cast<char>(0xF0);
  std::string without_mz = PeHead(0x8664);
  without_mz[0] = 'Z';
  return {
      {"x86 image", PeHead(0x014C), true, 0x014C},
      {"x64 image", PeHead(0x8664), true, 0x8664},
      {"ARM64 image", PeHead(0xAA64), true, 0xAA64},
      {"PE header far behind a long DOS stub", PeHead(0x8664, 0x1000), true, 0x8664},
      {"PE header right after the DOS header", PeHead(0x014C, 0x40), true, 0x014C},
      {"no PE signature where the DOS header points", no_signature, false, 0},
      {"DOS header pointing past the end", pointing_past_the_end, false, 0},
      {"no MZ", without_mz, false, 0},
      {"cut inside the PE signature", PeHead(0x8664).substr(0, 0x83), false, 0},
      {"shorter than a DOS header", "MZ", false, 0},
      {"text", std::string("Put the robot library here.\n") + std::string(80, ' '), false, 0},
      {"empty", "", false, 0},
  };
}

TEST(PeImageTest, TheMachineComesFromWhereTheDosHeaderPoints) {
  for (const HeadCase& c : HeadCases()) {
    SCOPED_TRACE(c.what);
    const PeHeader header = ParsePeHeader(Bytes(c.bytes));
    EXPECT_EQ(header.is_image, c.is_image);
    // For bytes that are no image the machine is left unchecked, so the 0 in the table is a
    // filler.
    if (c.is_image) {
      EXPECT_EQ(header.machine, c.machine);
    }
  }
}

// The file is read as the parser reads the bytes, also where the PE header lies beyond what a
// first read of the DOS header brings.
TEST(PeImageTest, AFileReadsAsItsBytesParseAndAMissingFileIsNoAnswer) {
  testing_support::TempDirectory folder;
  for (const HeadCase& c : HeadCases()) {
    SCOPED_TRACE(c.what);
    const std::filesystem::path file = folder.path() / "image.dll";
    // The temporary stream closes at the end of the statement, before the file is read. Truncation
    // keeps the tail of a longer earlier case out of a shorter one.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << c.bytes;
    const std::optional<PeHeader> header = ReadPeHeader(file);
    // A readable file gives a value even when it is empty or no image; only the absent file below
    // gives none.
    ASSERT_TRUE(header.has_value());
    EXPECT_EQ(header->is_image, c.is_image);
    if (c.is_image) {
      EXPECT_EQ(header->machine, c.machine);
    }
  }
  EXPECT_FALSE(ReadPeHeader(folder.path() / "absent.dll").has_value());
}

}  // namespace
}  // namespace kestova::testing
