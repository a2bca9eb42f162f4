/*
 * Checks the conversion of raw registry bytes, UTF-16LE units with or without a terminator, to
 * wide text. The table concentrates on sizes that a careless conversion would misread.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "platform/RegistryKey.h"

namespace kestova {
namespace {

struct SizeCase {
  // Also serves as the test's name, so it must be unique and hold only letters, digits and
  // underscores.
  const char* label;
  std::vector<std::uint8_t> bytes;
  std::wstring expected;
};

void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.label; }

class RegistryStringFromBytesTest : public ::testing::TestWithParam<SizeCase> {};

TEST_P(RegistryStringFromBytesTest, TakesTheStoredCharactersLessAZeroTerminator) {
  EXPECT_EQ(RegistryStringFromBytes(GetParam().bytes), GetParam().expected);
}

// Seven bytes give three units and a dropped half. A unit counts as terminator only if both its
// bytes are zero: 0x00 0x4E is U+4E00 and stays. Of the units A, 0, 0 just the last zero goes,
// leaving two characters; such expected texts carry an explicit length because a plain literal
// would end at its first zero.
INSTANTIATE_TEST_SUITE_P(
    Sizes, RegistryStringFromBytesTest,
    ::testing::Values(
        SizeCase{"Empty", {}, L""}, SizeCase{"OneByte", {'A'}, L""},
        SizeCase{"OnlyTerminator", {0, 0}, L""}, SizeCase{"ThreeBytes", {'A', 0, 0}, L""},
        SizeCase{"OneCharacter", {'A', 0, 0, 0}, L"A"},
        // Below 4 bytes nothing is read, terminator or not.
        SizeCase{"OneUnitNoTerminator", {'A', 0}, L""},
        SizeCase{"OddSizeIgnoresTheHalfUnit", {'A', 0, 'B', 0, 0}, L"AB"},
        SizeCase{"OddSizeSeven", {'A', 0, 'B', 0, 'C', 0, 'D'}, L"ABC"},
        SizeCase{"OddSizeAfterTerminator", {'A', 0, 'B', 0, 0, 0, 'x'}, L"AB"},
        // Stored without its terminator by another program: nothing is lost.
        SizeCase{"NoTerminator", {'A', 0, 'B', 0, 'C', 0}, L"ABC"},
        SizeCase{"NonAsciiLastUnitWithZeroLowByte", {'A', 0, 0x00, 0x4E}, L"A\u4e00"},
        SizeCase{"OnlyTheFinalZeroGoes", {'A', 0, 0, 0, 0, 0}, std::wstring(L"A\0", 2)},
        SizeCase{"MultiSzKeepsSeparators",
                 {'a', 0, 0, 0, 'b', 0, 0, 0, 0, 0},
                 std::wstring(L"a\0b\0", 4)},
        SizeCase{"NonAsciiLittleEndian", {0xE9, 0x00, 0x2D, 0x4E, 0, 0}, L"\u00e9\u4e2d"},
        SizeCase{"SurrogatePair", {0x3D, 0xD8, 0xBE, 0xDC, 0, 0}, L"\U0001F4BE"}),
    [](const ::testing::TestParamInfo<SizeCase>& info) { return info.param.label; });

}  // namespace
}  // namespace kestova
