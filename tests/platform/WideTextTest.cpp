/*
 * Checks the conversions between wide strings, UTF-16 and UTF-8, and the reading and writing of
 * little-endian texts and numbers in byte blocks. Valid text must survive a round trip, while
 * malformed input turns into U+FFFD without losing its neighbours. The block functions take a byte
 * offset, and the cases at the end of a block pin down that nothing is read or written beyond it.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/WideText.h"

namespace kestova {
namespace {

class WideTextRoundTripTest : public ::testing::TestWithParam<std::wstring> {};

TEST_P(WideTextRoundTripTest, SurvivesUtf16AndUtf8) {
  EXPECT_EQ(FromUtf16(ToUtf16(GetParam())), GetParam());
  EXPECT_EQ(FromUtf8(ToUtf8(GetParam())), GetParam());
}

// U+10000 and U+10FFFF are the first and last code points that need a surrogate pair. The length
// of 3 keeps the nul inside the last text.
INSTANTIATE_TEST_SUITE_P(Texts, WideTextRoundTripTest,
                         ::testing::Values(L"", L"Kestova 4200", L"Gr\u00fc\u00dfe \u00e9t\u00e9",
                                           L"\u65e5\u672c\u8a9e", L"disc \U0001F4BE end",
                                           L"\U00010000\U0010FFFF", std::wstring(L"a\0b", 3)));

TEST(WideTextTest, EncodesOutsideTheBmpAsSurrogatesAndFourUtf8Bytes) {
  // 0x1F4BE - 0x10000 = 0xF4BE; its upper ten bits, 0x3D, give D83D and its lower ten, 0xBE, give
  // DCBE.
  EXPECT_EQ(ToUtf16(L"\U0001F4BE"), std::u16string(u"\xD83D\xDCBE"));
  EXPECT_EQ(ToUtf8(L"\U0001F4BE"), "\xF0\x9F\x92\xBE");
  EXPECT_EQ(ToUtf8(L"\u00e9\u4e2d"), "\xC3\xA9\xE4\xB8\xAD");
}

TEST(WideTextTest, LoneSurrogatesBecomeReplacementCharacters) {
  // The literal is split because "b" is a hex digit and would otherwise be taken into the escape.
  EXPECT_EQ(FromUtf16(u"a\xD800"
                      u"b"),
            L"a\uFFFDb");
  EXPECT_EQ(FromUtf16(u"\xDC00"), L"\uFFFD");
  EXPECT_EQ(FromUtf16(u"end\xD83D"), L"end\uFFFD");
  // Reversed pair: two lone halves.
  EXPECT_EQ(FromUtf16(u"\xDE00\xD83D"), L"\uFFFD\uFFFD");
  // But for those that carry a path's bytes, which the registry keeps as they are.
  const std::wstring path = L"t" + std::wstring(1, static_cast<wchar_t>(0xDCFE)) + L".txt";
  EXPECT_EQ(FromUtf16(ToUtf16(path)), path);
  // UTF-8 has no such exemption: the same half becomes EF BF BD, which is U+FFFD.
  EXPECT_EQ(ToUtf8(path), "t\xEF\xBF\xBD.txt");
}

TEST(WideTextTest, InvalidUtf8IsReplacedAndTheRestKept) {
  // How many replacements each bad sequence yields is left open; only the letters around it and at
  // least one U+FFFD are required.
  for (const std::string bad :
       {"a\xC0\xAFz", "a\xE2\x82z", "a\xED\xA0\x80z", "a\xFFz", "a\xF4\x90\x80\x80z"}) {
    const std::wstring text = FromUtf8(bad);
    ASSERT_GE(text.size(), 3u) << bad;
    EXPECT_EQ(text.front(), L'a') << bad;
    EXPECT_EQ(text.back(), L'z') << bad;
    EXPECT_NE(text.find(L'\uFFFD'), std::wstring::npos) << bad;
  }
}

TEST(WideTextTest, ReadsUtf16LeRecordTextsUpToTheTerminatorOrTheBlockEnd) {
  const std::vector<std::uint8_t> record = {'A', 0, 'B', 0, 0, 0, 0x3D, 0xD8, 0xBE, 0xDC, 'C', 0};
  EXPECT_EQ(ReadUtf16LeText(record, 0), L"AB");
  // No terminator before the end: the text stops there.
  EXPECT_EQ(ReadUtf16LeText(record, 6), L"\U0001F4BEC");
  // Offset 4 is the terminator itself, so the text is empty; offsets at or past the end give the
  // same.
  EXPECT_EQ(ReadUtf16LeText(record, 4), L"");
  EXPECT_EQ(ReadUtf16LeText(record, record.size()), L"");
  EXPECT_EQ(ReadUtf16LeText(record, 1000), L"");
  // A half unit at the end is no character.
  const std::vector<std::uint8_t> odd = {'A', 0, 'B'};
  EXPECT_EQ(ReadUtf16LeText(odd, 0), L"A");
}

TEST(WideTextTest, WritesUtf16LeTextsCutInsideTheBlock) {
  std::vector<std::uint8_t> block(10, 0xAA);
  // An exact fit: three units fill bytes 2 to 7 and the terminator bytes 8 and 9.
  EXPECT_TRUE(WriteUtf16LeText(block, 2, L"Hi\u00e9"));
  EXPECT_EQ(block, (std::vector<std::uint8_t>{0xAA, 0xAA, 'H', 0, 'i', 0, 0xE9, 0, 0, 0}));

  // Room for two units before the terminator: the pair does not fit and is not split.
  std::vector<std::uint8_t> small(6, 0xAA);
  EXPECT_FALSE(WriteUtf16LeText(small, 0, L"a\U0001F4BE"));
  EXPECT_EQ(ReadUtf16LeText(small, 0), L"a");
  // The terminator follows the "a" directly, where the pair would have begun.
  EXPECT_EQ(small[2], 0);
  EXPECT_EQ(small[3], 0);

  std::vector<std::uint8_t> tiny(3, 0xAA);
  // One byte is left, too little even for a terminator, so the block stays untouched.
  EXPECT_FALSE(WriteUtf16LeText(tiny, 2, L"x"));
  EXPECT_EQ(tiny, (std::vector<std::uint8_t>{0xAA, 0xAA, 0xAA}));
}

TEST(WideTextTest, Le32IsLittleEndianAndStaysInsideTheBlock) {
  std::vector<std::uint8_t> block(6, 0);
  WriteLe32(block, 1, 0x12345678u);
  EXPECT_EQ(block, (std::vector<std::uint8_t>{0, 0x78, 0x56, 0x34, 0x12, 0}));
  EXPECT_EQ(ReadLe32(block, 1), 0x12345678u);
  WriteLe32(block, 3, 0xFFFFFFFFu);  // would run past the end: ignored
  EXPECT_EQ(block[5], 0);
  // Bytes 3 and 4 hold 0x34 and 0x12, so the 0 comes from the bounds rule, not from the data.
  EXPECT_EQ(ReadLe32(block, 3), 0u);
}

}  // namespace
}  // namespace kestova
