/*
 * Status packets are queued on a scripted USB bus, the loader is called, and its results are
 * checked together with the frames written, the reads made and the pauses recorded. Packets are
 * consumed in queue order, so a queue must match the loader's reads: a getter takes one packet,
 * while a command takes a readiness check, a reply carrying the echo, then readiness polls. Table
 * tests that run commands build a new rig per case, so leftover packets cannot reach the next one.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "ModelRig.h"
#include "models/KestovaSE3.h"

namespace kestova {
namespace {

using std::chrono::milliseconds;
using testing::Bytes;
using testing::Frames;
using testing::ScriptedUsbPrintBus;

class KestovaSE3Test : public ::testing::Test {
 protected:
  testing::ModelRig<KestovaSE3> rig;
  // Refers into rig, so it must stay declared after it: members are initialised in declaration
  // order.
  KestovaSE3& loader = rig.loader;
};

// The opcode is the third byte, and the last byte is the low byte of the sum of the seven before
// it: 0x1B + 0x04 + 0x90 = 0xAF.
const Bytes kMoveToRightBinFrame{0x1B, 0x04, 0x90, 0x00, 0x00, 0x00, 0x00, 0xAF};
const Bytes kMoveToRecorderFrame{0x1B, 0x04, 0x8F, 0x00, 0x00, 0x00, 0x00, 0xAE};
const Bytes kClearErrorFrame{0x1B, 0x04, 0x09, 0x00, 0x00, 0x00, 0x00, 0x28};

TEST_F(KestovaSE3Test, ReadOutsTakeTheirByteWithItsSignedness) {
  struct Case {
    const char* name;
    std::size_t byte;
    std::function<int(KestovaSE3&)> read;
    // Expected result for a raw byte of 251; read as a signed byte it is 251 - 256 = -5.
    int from_251;
  };
  const Case cases[] = {
      {"right bin, signed", 56, [](KestovaSE3& l) { return l.GetRightBinOffset(); }, -5},
      {"recorder, unsigned", 54, [](KestovaSE3& l) { return l.GetRecorderOffset(); }, 251},
      {"printer, unsigned", 55, [](KestovaSE3& l) { return l.GetPrinterOffset(); }, 251},
      {"pick depth, unsigned", 59, [](KestovaSE3& l) { return l.GetPickDepth(); }, 251},
  };
  EXPECT_TRUE(loader.IsSingleBinModel());
  for (const Case& c : cases) {
    auto packet = rig.Packet();
    // The surrounding bytes hold 17, so a getter that is one byte off returns 17 instead of -5 or
    // 251.
    for (std::size_t b = 53; b <= 60; ++b) packet.Set(b, 0x11);
    rig.Queue(packet.Set(c.byte, 251).Build());
    EXPECT_EQ(c.read(loader), c.from_251) << c.name;
  }
  // A 4200-series packet does not pass as one of this model.
  rig.bus.reads.push_back(ScriptedUsbPrintBus::Data(
      testing::StatusPacketBuilder(testing::k4200Packet).Set(54, 9).Build()));
  // Getting 0 instead of the 9 stored at byte 54 shows that the packet is rejected before the
  // offset is taken from it.
  EXPECT_EQ(loader.GetRecorderOffset(), 0);
  EXPECT_TRUE(rig.bus.written.empty());
}

// Packets written out byte by byte, as the loader sends them: the checksums (sum of bytes 1 to
// 97) are worked out by hand, so nothing of the layout comes from code.
TEST_F(KestovaSE3Test, HandLaidPacketsAreReadAtTheProtocolsOffsets) {
  // Bytes 1 to 97 add up to 200 + 67 + 79 + 251 + 120 + 253 + 150 = 1120, and 1120 mod 256 = 96,
  // the 0x60 at byte 98.
  const Bytes status = testing::HandLaidPacket(100, {{0, 0x01},
                                                     {49, 0xC8},
                                                     {50, 'C'},
                                                     {52, 'O'},
                                                     {54, 0xFB},
                                                     {55, 0x78},
                                                     {56, 0xFD},
                                                     {59, 0x96},
                                                     {98, 0x60},
                                                     {99, 0x04}});
  // One packet for each of the six getters and one for the single-try wait.
  rig.QueueTimes(7, status);
  EXPECT_EQ(loader.GetErrorCode(), 200);
  EXPECT_TRUE(loader.IsDiscInPicker());
  EXPECT_EQ(loader.GetRightBinOffset(), -3);
  EXPECT_EQ(loader.GetRecorderOffset(), 251);
  EXPECT_EQ(loader.GetPrinterOffset(), 120);
  EXPECT_EQ(loader.GetPickDepth(), 150);
  std::uint8_t error_code = 0;
  // State C alone makes the loader ready; the error code is handed back through the argument and
  // does not turn the result false.
  EXPECT_TRUE(loader.WaitUntilReady(1, error_code));
  EXPECT_EQ(error_code, 200);

  // A command against a pending error 7: cleared (reply state C, error 0), sent, echoed, ready.
  rig.Queue(
      testing::HandLaidPacket(100, {{0, 0x01}, {49, 0x07}, {50, 'I'}, {98, 0x50}, {99, 0x04}}));
  rig.Queue(testing::HandLaidPacket(100, {{0, 0x01}, {50, 'C'}, {98, 0x43}, {99, 0x04}}));
  rig.Queue(testing::HandLaidPacket(100, {{0, 0x01}, {48, 0x90}, {98, 0x90}, {99, 0x04}}));
  rig.Queue(testing::HandLaidPacket(100, {{0, 0x01}, {50, 'I'}, {98, 0x49}, {99, 0x04}}));
  EXPECT_TRUE(loader.RunCommand(opcode::kMoveToRightBin, 15));
  EXPECT_EQ(rig.bus.written, (Frames{kClearErrorFrame, kMoveToRightBinFrame}));
}

TEST_F(KestovaSE3Test, LeftBinOffsetIsZeroWithoutTouchingTheDevice) {
  rig.Queue(rig.Packet().Set(72, 7).Build());
  // The queued packet stays unread: the answer is fixed for this model, so the port is not even
  // opened.
  EXPECT_EQ(loader.GetLeftBinOffset(), 0);
  EXPECT_EQ(rig.bus.open_count, 0);
}

TEST_F(KestovaSE3Test, PickerAndErrorCodeComeFromBytes52And49) {
  // The packets pair up with the four calls below in order; the second and fourth hold the value
  // only at the other model's offset and must read as no disc and no error.
  rig.Queue(rig.Packet().Picker(kPickerHoldsDisc).Build());
  rig.Queue(rig.Packet().Set(65, kPickerHoldsDisc).Build());  // the 4200's picker byte
  rig.Queue(rig.Packet().Error(200).Build());
  rig.Queue(rig.Packet().Set(30, 200).Build());  // the 4200's error byte
  EXPECT_TRUE(loader.IsDiscInPicker());
  EXPECT_FALSE(loader.IsDiscInPicker());
  EXPECT_EQ(loader.GetErrorCode(), 200);
  EXPECT_EQ(loader.GetErrorCode(), 0);
}

TEST_F(KestovaSE3Test, UnreadablePacketsGiveTheFailureValues) {
  // Picker, error and offset all hold non-zero values, so a damaged packet that was parsed anyway
  // would not give the failure values expected below.
  const Bytes good = rig.Packet().Picker(kPickerHoldsDisc).Error(9).Set(56, 7).Build();
  auto changed = [&](std::size_t offset, int delta) {
    Bytes b = good;
    b[offset] = static_cast<std::uint8_t>(b[offset] + delta);
    return ScriptedUsbPrintBus::Data(b);
  };
  struct Case {
    const char* name;
    ScriptedUsbPrintBus::ReadStep step;
  };
  const Case cases[] = {
      {"start byte", changed(0, 1)},
      {"end byte", changed(99, 1)},
      {"checksum one high", changed(98, 1)},
      {"checksum one low", changed(98, -1)},
      {"short read", ScriptedUsbPrintBus::Data(Bytes(good.begin(), good.end() - 1))},
      {"read error", ScriptedUsbPrintBus::Error(win_error::kFileNotFound)},
  };
  for (const Case& c : cases) {
    // Three copies, one per getter; assign also drops anything left from the previous case.
    rig.bus.reads.assign(3, c.step);
    EXPECT_EQ(loader.GetRightBinOffset(), 0) << c.name;
    EXPECT_FALSE(loader.IsDiscInPicker()) << c.name;
    // An unreadable packet gives 527 and not 0, since 0 is what a readable packet without an error
    // gives.
    EXPECT_EQ(loader.GetErrorCode(), 527) << c.name;
  }
}

TEST_F(KestovaSE3Test, WaitUntilReadyAcceptsIAndC) {
  struct Case {
    std::uint8_t state;
    bool ready;
  };
  const Case cases[] = {{kStateIdle, true}, {kStateCleared, true}, {'B', false}, {0, false}};
  for (const Case& c : cases) {
    testing::ModelRig<KestovaSE3> fresh;
    fresh.QueueTimes(3, fresh.Packet().State(c.state).Error(6).Build());
    std::uint8_t error_code = 0;
    EXPECT_EQ(fresh.loader.WaitUntilReady(3, error_code), c.ready) << c.state;
    EXPECT_EQ(error_code, 6);
    // A ready state ends the wait on the first read without a pause. Otherwise all three tries are
    // used, and a pause follows the last one too.
    EXPECT_EQ(fresh.bus.read_count, c.ready ? 1 : 3) << c.state;
    EXPECT_EQ(fresh.PollPauses(), c.ready ? 0u : 3u) << c.state;
  }
}

TEST_F(KestovaSE3Test, RunCommandSucceedsDespiteAnErrorCodeAfterTheCommand) {
  rig.Queue(rig.Idle());
  rig.Queue(rig.Reply(opcode::kHover));
  // The final poll decides by state only, so error 7 here does not fail a command that was already
  // echoed.
  rig.Queue(rig.Packet().Error(7).Build());
  EXPECT_TRUE(loader.RunCommand(opcode::kHover, 30));
  EXPECT_EQ(rig.bus.written, (Frames{{0x1B, 0x04, 0x9B, 0x00, 0x00, 0x00, 0x00, 0xBA}}));
}

TEST_F(KestovaSE3Test, RunCommandFailsWhenTheLoaderDoesNotComeBack) {
  rig.Queue(rig.Idle());
  rig.Queue(rig.Reply(opcode::kHover));
  rig.QueueTimes(30, rig.Packet().State('B').Build());
  EXPECT_FALSE(loader.RunCommand(opcode::kHover, 30));
  // The second argument of RunCommand is the number of polls after the command, with one pause for
  // each poll that finds the loader busy.
  EXPECT_EQ(rig.PollPauses(), 30u);
}

TEST_F(KestovaSE3Test, RunCommandChecksTheEchoAtByte48) {
  struct Case {
    std::uint8_t opcode;
    std::uint8_t echo;
    bool ok;
  };
  // A differing echo fails the command, but disc height calibration also passes with an echo of 0.
  const Case cases[] = {{opcode::kMoveToRecorder, opcode::kMoveToRecorder, true},
                        {opcode::kMoveToRecorder, opcode::kMoveToPrinter, false},
                        {opcode::kCalibrateDiscHeight, 0, true}};
  for (const Case& c : cases) {
    testing::ModelRig<KestovaSE3> fresh;
    fresh.Queue(fresh.Idle());
    // The 4200's echo byte carries the opcode, so only byte 48 can decide.
    fresh.Queue(fresh.Packet().Echo(c.echo).Set(61, c.opcode).Build());
    fresh.Queue(fresh.Idle());
    // The braces widen the bytes to int, because a uint8_t would be streamed as a character.
    EXPECT_EQ(fresh.loader.RunCommand(c.opcode, 15), c.ok) << int{c.opcode} << "/" << int{c.echo};
  }
}

TEST_F(KestovaSE3Test, RunCommandClearsAPendingErrorFirstAndSendsOnlyWhenConfirmed) {
  struct Case {
    const char* name;
    std::uint8_t state;
    std::uint8_t error;
    bool confirmed;
  };
  // Confirmation needs both a ready state and error 0; either one alone stops the command.
  const Case cases[] = {
      {"cleared", kStateCleared, 0, true},
      {"idle", kStateIdle, 0, true},
      {"still failing", kStateCleared, 12, false},
      {"busy", 'B', 0, false},
  };
  for (const Case& c : cases) {
    testing::ModelRig<KestovaSE3> fresh;
    fresh.Queue(fresh.Packet().Error(12).Build());
    fresh.Queue(fresh.Packet().State(c.state).Error(c.error).Build());
    fresh.Queue(fresh.Reply(opcode::kPickOrDrop));
    fresh.Queue(fresh.Idle());
    EXPECT_EQ(fresh.loader.RunCommand(opcode::kPickOrDrop, 10), c.confirmed) << c.name;
    // Without confirmation only the clear frame goes out, and the reply and idle packets stay
    // queued.
    EXPECT_EQ(fresh.bus.written.size(), c.confirmed ? 2u : 1u) << c.name;
    EXPECT_EQ(fresh.bus.written.front(), kClearErrorFrame) << c.name;
  }
}

TEST_F(KestovaSE3Test, MoveToHasNoLeftBin) {
  EXPECT_FALSE(loader.MoveTo(LeftBin));
  // Pick depth can be set as an offset, yet it is no place to move to.
  EXPECT_FALSE(loader.MoveTo(PickDepth));
  EXPECT_FALSE(loader.MoveTo(7));
  EXPECT_EQ(rig.bus.open_count, 0);
  rig.QueueCommand(opcode::kMoveToRecorder);
  EXPECT_TRUE(loader.MoveTo(Recorder));
  EXPECT_EQ(rig.bus.written, Frames{kMoveToRecorderFrame});
}

TEST_F(KestovaSE3Test, SetOffsetWritesItsOwnFramePausesHalfASecondThenMoves) {
  struct Case {
    const char* name;
    int offset;
    int position;
    Bytes set_frame;
    Bytes move_frame;
  };
  // Byte 3 selects the position and byte 4 holds the offset's low byte: -3 becomes 0xFD, and the
  // sum 0x127 is cut to the checksum 0x27.
  const Case cases[] = {
      {"recorder 4",
       4,
       Recorder,
       {0x1B, 0x04, 0x08, 0x01, 0x04, 0x00, 0x00, 0x2C},
       kMoveToRecorderFrame},
      {"right bin -3",
       -3,
       RightBin,
       {0x1B, 0x04, 0x08, 0x03, 0xFD, 0x00, 0x00, 0x27},
       kMoveToRightBinFrame},
      {"pick depth 150 moves to the right bin",
       150,
       PickDepth,
       {0x1B, 0x04, 0x08, 0x06, 0x96, 0x00, 0x00, 0xC3},
       kMoveToRightBinFrame},
      {"printer -1",
       -1,
       Printer,
       {0x1B, 0x04, 0x08, 0x02, 0xFF, 0x00, 0x00, 0x28},
       {0x1B, 0x04, 0x8E, 0x00, 0x00, 0x00, 0x00, 0xAD}},
  };
  for (const Case& c : cases) {
    testing::ModelRig<KestovaSE3> fresh;
    fresh.Queue(fresh.Idle());
    fresh.Queue(fresh.Idle());
    // Byte 2 of the move frame is its opcode, which the queued reply has to echo.
    fresh.QueueCommand(c.move_frame[2]);
    EXPECT_TRUE(fresh.loader.SetOffsetAndMoveTo(c.offset, c.position)) << c.name;
    EXPECT_EQ(fresh.bus.written, (Frames{c.set_frame, c.move_frame})) << c.name;
    const auto& paused = fresh.pauses.Recorded();
    // Must stop the test on a mismatch, since the next line indexes into the list.
    ASSERT_EQ(paused.size(), 6u) << c.name;
    EXPECT_EQ(paused[2], milliseconds(500)) << c.name;
    EXPECT_EQ(fresh.pauses.CountOf(milliseconds(100)), 0u) << c.name;
  }
}

TEST_F(KestovaSE3Test, SetOffsetOnTheLeftBinOrOutsideTheTableTouchesNothing) {
  // int{LeftBin} gives the braced list one element type, which its deduction requires.
  for (int position : {int{LeftBin}, 5, -1}) {
    EXPECT_FALSE(loader.SetOffsetAndMoveTo(3, position)) << position;
  }
  EXPECT_EQ(rig.bus.open_count, 0);
}

TEST_F(KestovaSE3Test, CalibrateDiscHeightAtIsNotOffered) {
  // With a text registered for 527, a refusal that looked up that code would change the last error
  // text.
  rig.library.error_texts[527] = L"unreadable";
  const std::wstring before = loader.GetLastErrorText();
  for (auto location : {DiscHeightLocation::TopDrive, DiscHeightLocation::Printer}) {
    EXPECT_FALSE(loader.CalibrateDiscHeightAt(static_cast<std::uint8_t>(location), 20));
  }
  EXPECT_EQ(rig.bus.open_count, 0);
  EXPECT_EQ(loader.GetLastErrorText(), before);
}

}  // namespace
}  // namespace kestova
