// The rig's device side: what it learns of the host's read requests, and how it judges a firmware
// transfer. Both decide whether the rig passes, so each is checked against the faults it exists to
// catch.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "sim/gadget/FirmwarePattern.h"
#include "sim/gadget/UsbmonLine.h"

namespace kestova::sim::gadget {
namespace {

TEST(UsbmonLineTest, OnlyBulkInRequestsCount) {
  using Kind = BulkInEvent::Kind;
  struct Case {
    const char* line;
    bool is_event;
    Kind kind;
    int status;
    long length;
  };
  const Case cases[] = {
      {"ffff8d4c41f8a000 3575914555 S Bi:1:002:1 -115 1024 <", true, Kind::kSubmitted, 0, 0},
      {"ffff8d4c41f8a000 3575915002 C Bi:1:002:1 0 144 = 01000000 00000000", true, Kind::kEnded, 0,
       144},
      {"ffff8d4c41f8a000 3575990001 C Bi:1:002:1 -2 0", true, Kind::kEnded, -2, 0},
      {"ffff8d4c41f8a000 3575990001 E Bi:1:002:1 -19 0", true, Kind::kEnded, -19, 0},
      // The host's writes and control requests are none of the device side's business here.
      {"ffff8d4c41f8b000 3575914600 S Bo:1:002:2 -115 8 = 1b049000 000000af", false, {}, 0, 0},
      {"ffff8d4c41f8b000 3575914700 C Bo:1:002:2 0 8 >", false, {}, 0, 0},
      {"ffff8d4c41f8c000 3575914800 S Ci:1:002:0 s 80 06 0100 0000 0012 18 <", false, {}, 0, 0},
      {"", false, {}, 0, 0},
      {"ffff8d4c41f8a000 3575914555 S Bi:1:002:1", false, {}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const std::optional<BulkInEvent> event = ParseBulkInEvent(c.line);
    ASSERT_EQ(event.has_value(), c.is_event);
    if (!event) continue;
    EXPECT_EQ(event->kind, c.kind);
    EXPECT_EQ(event->status, c.status);
    EXPECT_EQ(event->length, c.length);
  }
}

std::vector<std::uint8_t> Pattern(std::uint64_t from, std::uint64_t to) {
  std::vector<std::uint8_t> bytes;
  for (std::uint64_t i = from; i < to; ++i) bytes.push_back(FirmwarePatternByte(i));
  return bytes;
}

// The faults a transfer through a driver can have: the last block cancelled, a block lost or sent
// twice in the middle, a byte changed, bytes beyond the file.
TEST(FirmwarePatternCheckTest, FindsEveryWayATransferGoesWrong) {
  constexpr std::uint64_t kSize = 5 * 8192 + 100;
  struct Case {
    const char* name;
    std::vector<std::vector<std::uint8_t>> parts;
    bool complete;
    const char* summary;
  };
  std::vector<std::uint8_t> changed = Pattern(0, kSize);
  changed[12345] ^= 0x01;
  const Case cases[] = {
      {"whole, in blocks",
       {Pattern(0, 8192), Pattern(8192, kSize)},
       true,
       "received 41060 of 41060 bytes, every byte right"},
      {"last block cancelled",
       {Pattern(0, 5 * 8192)},
       false,
       "received 40960 of 41060 bytes, every byte received was right"},
      {"a block lost",
       {Pattern(0, 8192), Pattern(16384, kSize)},
       false,
       "received 32868 of 41060 bytes, first wrong byte at offset 8192"},
      {"a block twice",
       {Pattern(0, 16384), Pattern(8192, kSize)},
       false,
       "received 49252 of 41060 bytes, first wrong byte at offset 16384"},
      {"a byte changed",
       {changed},
       false,
       "received 41060 of 41060 bytes, first wrong byte at offset 12345"},
      {"bytes beyond the file",
       {Pattern(0, kSize + 3)},
       false,
       "received 41063 of 41060 bytes, first wrong byte at offset 41060"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FirmwarePatternCheck check(kSize);
    for (const std::vector<std::uint8_t>& part : c.parts) check.Take(part);
    EXPECT_EQ(check.Complete(), c.complete);
    EXPECT_EQ(check.Summary(), c.summary);
  }
}

}  // namespace
}  // namespace kestova::sim::gadget
