/*
 * Checks both directions of the loader's byte protocol: command frames built by BuildCommandFrame,
 * and status packets judged by IsValidStatusPacket and put into words by PacketFaultText. The
 * parameterized packet tests run once for each model's PacketLayout. They start from a good packet
 * and damage or cut short a copy, so the altered bytes are what the check has to catch. Positions
 * are counted back from the packet size n: n - 1 is the end byte, n - 2 the checksum and n - 3 the
 * last body byte.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cwchar>
#include <string>
#include <vector>

#include "fixtures/ParamPrinters.h"
#include "fixtures/StatusPacketBuilder.h"
#include "models/LoaderTypes.h"
#include "models/StatusExchange.h"

namespace kestova {
namespace {

using testing::StatusPacketBuilder;

struct FrameCase {
  const char* name;
  CommandFrame built;
  CommandFrame expected;
};

// The last byte is the low 8 bits of the sum of the seven bytes before it, header included. For
// the 4200 parameter frame that is 1B + 04 + 00 + 0D + 01 + FD = 12A, sent as 2A. A negative value
// travels as its two's complement, so -3 is FD.
TEST(BuildCommandFrameTest, KnownFramesByteForByte) {
  const FrameCase cases[] = {
      {"pick or drop",
       BuildCommandFrame(opcode::kPickOrDrop),
       {0x1B, 0x04, 0x92, 0x00, 0x00, 0x00, 0x00, 0xB1}},
      {"clear error",
       BuildCommandFrame(opcode::kClearError),
       {0x1B, 0x04, 0x09, 0x00, 0x00, 0x00, 0x00, 0x28}},
      {"4200 parameter 13 = -3",
       BuildCommandFrame(opcode::kSetParameter4200, 13, 1, 0xFD),
       {0x1B, 0x04, 0x00, 0x0D, 0x01, 0xFD, 0x00, 0x2A}},
      {"SE-3 parameter 3 = -3",
       BuildCommandFrame(opcode::kSetParameterSe3, 3, 0xFD),
       {0x1B, 0x04, 0x08, 0x03, 0xFD, 0x00, 0x00, 0x27}},
      {"move to left bin",
       BuildCommandFrame(opcode::kMoveToLeftBin),
       {0x1B, 0x04, 0x8D, 0x00, 0x00, 0x00, 0x00, 0xAC}},
      {"disc height at printer",
       BuildCommandFrame(opcode::kCalibrateDiscHeightAt,
                         static_cast<std::uint8_t>(DiscHeightLocation::Printer)),
       {0x1B, 0x04, 0x0C, 0x02, 0x00, 0x00, 0x00, 0x2D}},
      // The sum wraps: only its low 8 bits travel.
      {"checksum wraps",
       BuildCommandFrame(0xFF, 0xFF, 0xFF, 0xFF, 0xFF),
       {0x1B, 0x04, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x1A}},
  };
  for (const FrameCase& c : cases) {
    EXPECT_EQ(c.built, c.expected) << c.name;
  }
}

// Packets of both lengths: the checks look at the packet's own last bytes, not at fixed offsets.
class StatusPacketValidationTest : public ::testing::TestWithParam<PacketLayout> {};

TEST_P(StatusPacketValidationTest, AcceptsOnlyPacketsWithStartEndAndChecksum) {
  const PacketLayout layout = GetParam();
  const std::size_t n = layout.size;
  const std::vector<std::uint8_t> good =
      StatusPacketBuilder(layout).Set(1, 0xF0).Set(n - 3, 0x7F).Error(200).Build();
  ASSERT_TRUE(IsValidStatusPacket(good));
  EXPECT_EQ(StatusPacketChecksum(good), good[n - 2]);

  struct Fault {
    const char* name;
    std::size_t offset;
    std::uint8_t value;
  };
  // Both body changes move the sum by one, F0 to F1 at offset 1 and 7F to 80 at n - 3, which shows
  // that the first and the last body byte are summed.
  const Fault faults[] = {
      {"start byte not 1", 0, 0},
      {"end byte not 4", n - 1, 5},
      {"checksum one high", n - 2, static_cast<std::uint8_t>(good[n - 2] + 1)},
      {"checksum one low", n - 2, static_cast<std::uint8_t>(good[n - 2] - 1)},
      {"body byte changed", 1, 0xF1},
      {"last body byte changed", n - 3, 0x80},
  };
  for (const Fault& f : faults) {
    std::vector<std::uint8_t> bad = good;
    bad[f.offset] = f.value;
    EXPECT_FALSE(IsValidStatusPacket(bad)) << f.name;
  }
}

// Everything but the last byte is copied, so start, body and checksum are right and only the end
// byte, left at 0, can fail the packet.
TEST_P(StatusPacketValidationTest, ShortReadLeavesZerosThatFailTheEndByte) {
  const PacketLayout layout = GetParam();
  const std::vector<std::uint8_t> good = StatusPacketBuilder(layout).Build();
  std::vector<std::uint8_t> buffer(layout.size, 0);
  std::copy(good.begin(), good.end() - 1, buffer.begin());
  EXPECT_FALSE(IsValidStatusPacket(buffer));
}

std::wstring Hex(unsigned value) {
  // Two hex digits and the terminator fill the buffer exactly; the mask below keeps a larger value
  // from needing a third digit.
  wchar_t text[3];
  std::swprintf(text, 3, L"%02X", value & 0xFFu);
  return text;
}

// A packet that fails a check is told by the check it failed, as a fault of the loader's USB link.
TEST_P(StatusPacketValidationTest, AFailedCheckIsToldByName) {
  const PacketLayout layout = GetParam();
  const std::size_t n = layout.size;
  const std::vector<std::uint8_t> good = StatusPacketBuilder(layout).Set(1, 0x10).Build();
  std::vector<std::uint8_t> short_read(n, 0);
  std::copy_n(good.begin(), n / 2, short_read.begin());
  const auto changed = [&good](std::size_t at, std::uint8_t value) {
    std::vector<std::uint8_t> bad = good;
    bad[at] = value;
    return bad;
  };
  const auto high_sum = static_cast<std::uint8_t>(good[n - 2] + 1);
  // An all-zero packet also has a wrong start byte, so the first case fixes that "empty" is told
  // before it. An end byte of 0 is told as a short read, while another wrong value such as FB is
  // quoted.
  const std::pair<std::vector<std::uint8_t>, std::wstring> cases[] = {
      {std::vector<std::uint8_t>(n, 0), L"it came empty"},
      {changed(0, 0xFE), L"its start byte is FE, not 01"},
      {short_read, L"it came short (no end byte)"},
      {changed(n - 1, 0xFB), L"its end byte is FB, not 04"},
      {changed(n - 2, high_sum),
       L"its checksum byte is " + Hex(high_sum) + L", but its bytes add up to " + Hex(good[n - 2])},
  };
  EXPECT_EQ(PacketFaultText(good), L"");
  for (const auto& [packet, check] : cases) {
    EXPECT_EQ(PacketFaultText(packet),
              L" - the loader's USB link garbled the status packet: " + check +
                  L"; check the USB cable at both ends, then switch the loader off and on");
  }
}

INSTANTIATE_TEST_SUITE_P(BothModels, StatusPacketValidationTest,
                         ::testing::Values(testing::k4200Packet, testing::kSe3Packet),
                         [](const auto& info) {
                           return info.param.size == 144 ? "Model4200" : "ModelSe3";
                         });

TEST(StatusPacketValidationTest, PacketsTooShortToCarryFramingAreInvalid) {
  const std::vector<std::uint8_t> none;
  const std::vector<std::uint8_t> two{kPacketStart, kPacketEnd};
  // The smallest packet: start, checksum of an empty body, end.
  const std::vector<std::uint8_t> three{kPacketStart, 0, kPacketEnd};
  EXPECT_FALSE(IsValidStatusPacket(none));
  EXPECT_FALSE(IsValidStatusPacket(two));
  // With no body bytes the sum is 0, which matches the checksum byte; the start byte of 1 is
  // therefore not part of the sum.
  EXPECT_TRUE(IsValidStatusPacket(three));
}

}  // namespace
}  // namespace kestova
