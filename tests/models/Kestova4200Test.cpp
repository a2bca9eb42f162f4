/*
 * Tests the 4200 loader model against a scripted USB bus and virtual pauses. A test queues the
 * packets the device will answer, calls the loader, then checks the result together with the
 * frames written, the reads made and the pauses taken. Packets are consumed in order, so a queue
 * must follow the loader's own sequence: status before a command, confirmation of a cleared error
 * if one was pending, reply, then status until ready. Tests that loop over cases mostly build a
 * new rig for each, so that leftover packets and counts do not carry over.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "ModelRig.h"
#include "models/Kestova4200.h"

namespace kestova {
namespace {

using std::chrono::milliseconds;
using testing::Bytes;
using testing::Frames;
using testing::ScriptedUsbPrintBus;

// The loader reference is bound to a member of the rig, so the rig must be declared first.
class Kestova4200Test : public ::testing::Test {
 protected:
  testing::ModelRig<Kestova4200> rig;
  Kestova4200& loader = rig.loader;
};

const Bytes kMoveToRightBinFrame{0x1B, 0x04, 0x90, 0x00, 0x00, 0x00, 0x00, 0xAF};
const Bytes kClearErrorFrame{0x1B, 0x04, 0x09, 0x00, 0x00, 0x00, 0x00, 0x28};
const Bytes kPickOrDropFrame{0x1B, 0x04, 0x92, 0x00, 0x00, 0x00, 0x00, 0xB1};

// The byte is the offset in the status packet that the read-out must take.
struct ReadOut {
  const char* name;
  std::size_t byte;
  std::function<int(Kestova4200&)> read;
};

const ReadOut kReadOuts[] = {
    {"right bin", 76, [](Kestova4200& l) { return l.GetRightBinOffset(); }},
    {"left bin", 72, [](Kestova4200& l) { return l.GetLeftBinOffset(); }},
    {"recorder", 73, [](Kestova4200& l) { return l.GetRecorderOffset(); }},
    {"printer", 75, [](Kestova4200& l) { return l.GetPrinterOffset(); }},
    {"pick depth", 79, [](Kestova4200& l) { return l.GetPickDepth(); }},
};

TEST_F(Kestova4200Test, ReadOutsTakeTheirOwnByteAsASignedByte) {
  EXPECT_FALSE(loader.IsSingleBinModel());
  for (const ReadOut& r : kReadOuts) {
    // Neighbouring offsets carry other values, so a wrong byte shows.
    auto packet = rig.Packet();
    // The filler is 0x11, or 17, which neither expected value matches.
    for (std::size_t b = 72; b <= 80; ++b) packet.Set(b, 0x11);
    rig.Queue(packet.Set(r.byte, 150).Build());
    rig.Queue(packet.Set(r.byte, 5).Build());
    // Byte 150 is read as signed: 150 - 256 = -106. Each call takes a new packet, so the second
    // one sees 5.
    EXPECT_EQ(r.read(loader), -106) << r.name;
    EXPECT_EQ(r.read(loader), 5) << r.name;
  }
  EXPECT_TRUE(rig.bus.written.empty());
  // Five read-outs with two packets each.
  EXPECT_EQ(rig.bus.read_count, 10);
}

// Packets written out byte by byte, as the loader sends them: the checksums (sum of bytes 1 to
// 141) are worked out by hand, so nothing of the layout comes from code.
TEST_F(Kestova4200Test, HandLaidPacketsAreReadAtTheProtocolsOffsets) {
  // The body sums to 73 + 200 + 79 + 254 + 4 + 5 + 253 + 150 = 1018, or 0x3FA, so the checksum is
  // 0xFA.
  const Bytes status = testing::HandLaidPacket(144, {{0, 0x01},
                                                     {29, 'I'},
                                                     {30, 0xC8},
                                                     {65, 'O'},
                                                     {72, 0xFE},
                                                     {73, 0x04},
                                                     {75, 0x05},
                                                     {76, 0xFD},
                                                     {79, 0x96},
                                                     {142, 0xFA},
                                                     {143, 0x04}});
  // One packet for each of the eight calls below.
  rig.QueueTimes(8, status);
  EXPECT_EQ(loader.GetErrorCode(), 200);
  EXPECT_TRUE(loader.IsDiscInPicker());
  EXPECT_EQ(loader.GetRightBinOffset(), -3);
  EXPECT_EQ(loader.GetLeftBinOffset(), -2);
  EXPECT_EQ(loader.GetRecorderOffset(), 4);
  EXPECT_EQ(loader.GetPrinterOffset(), 5);
  EXPECT_EQ(loader.GetPickDepth(), -106);
  std::uint8_t error_code = 0;
  // Readiness follows the state letter alone; the error code 200 is handed out but does not make
  // the wait fail.
  EXPECT_TRUE(loader.WaitUntilReady(1, error_code));
  EXPECT_EQ(error_code, 200);

  // A command against a pending error 7: cleared (reply state C, error 0), sent, echoed, ready.
  rig.Queue(
      testing::HandLaidPacket(144, {{0, 0x01}, {29, 'I'}, {30, 0x07}, {142, 0x50}, {143, 0x04}}));
  rig.Queue(testing::HandLaidPacket(144, {{0, 0x01}, {29, 'C'}, {142, 0x43}, {143, 0x04}}));
  // Byte 61 echoes the opcode, here 0x90 for the move to the right bin.
  rig.Queue(testing::HandLaidPacket(144, {{0, 0x01}, {61, 0x90}, {142, 0x90}, {143, 0x04}}));
  rig.Queue(testing::HandLaidPacket(144, {{0, 0x01}, {29, 'I'}, {142, 0x49}, {143, 0x04}}));
  EXPECT_TRUE(loader.RunCommand(opcode::kMoveToRightBin, 15));
  EXPECT_EQ(rig.bus.written, (Frames{kClearErrorFrame, kMoveToRightBinFrame}));
}

TEST_F(Kestova4200Test, PickerAndErrorCodeComeFromBytes65And30) {
  rig.Queue(rig.Packet().Picker(kPickerHoldsDisc).Build());
  // A lower-case letter does not count as a held disc.
  rig.Queue(rig.Packet().Picker('o').Build());
  rig.Queue(rig.Packet().Set(52, kPickerHoldsDisc).Build());  // the SE-3's picker byte
  rig.Queue(rig.Packet().Error(200).Build());
  EXPECT_TRUE(loader.IsDiscInPicker());
  EXPECT_FALSE(loader.IsDiscInPicker());
  EXPECT_FALSE(loader.IsDiscInPicker());
  EXPECT_EQ(loader.GetErrorCode(), 200);
}

// What a damaged or missing packet does to every kind of read-out.
TEST_F(Kestova4200Test, UnreadablePacketsGiveTheFailureValues) {
  // The picker, error and offset all hold values that differ from the failure values, so a damaged
  // packet that was accepted would show.
  const Bytes good = rig.Packet().Picker(kPickerHoldsDisc).Error(9).Set(76, 7).Build();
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
      {"end byte", changed(143, 1)},
      {"checksum one high", changed(142, 1)},
      {"checksum one low", changed(142, -1)},
      {"short read", ScriptedUsbPrintBus::Data(Bytes(good.begin(), good.end() - 1))},
      {"SE-3 packet",
       ScriptedUsbPrintBus::Data(testing::StatusPacketBuilder(testing::kSe3Packet).Build())},
      {"read error", ScriptedUsbPrintBus::Error(win_error::kFileNotFound)},
      {"silent device", ScriptedUsbPrintBus::Silent()},
  };
  for (const Case& c : cases) {
    // One copy for each of the three read-outs; assigning also drops anything left from the case
    // before.
    rig.bus.reads.assign(3, c.step);
    EXPECT_EQ(loader.GetRightBinOffset(), 0) << c.name;
    EXPECT_FALSE(loader.IsDiscInPicker()) << c.name;
    // 527 does not fit in a byte, so it cannot be mistaken for a code reported by the device.
    EXPECT_EQ(loader.GetErrorCode(), 527) << c.name;
  }
  EXPECT_TRUE(rig.bus.written.empty());
}

TEST_F(Kestova4200Test, StaleBytesOfAnEarlierPacketNeverCompleteAShortRead) {
  // A short read that stops just before the end byte; without a fresh zero-filled buffer the end
  // byte of the packet before would make it pass.
  const Bytes ready = rig.Packet().Build();
  rig.Queue(rig.Packet().State('B').Build());
  rig.bus.reads.push_back(ScriptedUsbPrintBus::Data(Bytes(ready.begin(), ready.end() - 1)));
  std::uint8_t error_code = 0;
  EXPECT_FALSE(loader.WaitUntilReady(2, error_code));
}

TEST_F(Kestova4200Test, WaitUntilReadyReadsExactlyTriesPacketsAndPausesAfterEach) {
  for (int tries : {0, 1, 5}) {
    testing::ModelRig<Kestova4200> fresh;
    // The letter C is not ready on this model.
    for (int i = 0; i < tries; ++i)
      fresh.Queue(fresh.Packet().State(kStateCleared).Error(i + 20).Build());
    fresh.Queue(fresh.Idle());  // one more that must not be read
    std::uint8_t error_code = 99;
    EXPECT_FALSE(fresh.loader.WaitUntilReady(tries, error_code)) << tries;
    EXPECT_EQ(fresh.bus.read_count, tries);
    EXPECT_EQ(fresh.PollPauses(), static_cast<std::size_t>(tries));
    // After five tries the code is that of the fifth packet, 24. With no tries nothing is read and
    // the caller's 99 stays.
    EXPECT_EQ(error_code, tries == 0 ? 99 : tries - 1 + 20) << tries;
  }
}

// A failed read uses up a try and its pause but does not end the wait. The idle packet ends it at
// once, without a third pause.
TEST_F(Kestova4200Test, WaitUntilReadyStopsAtTheFirstIdlePacket) {
  rig.Queue(rig.Packet().State('B').Error(3).Build());
  rig.bus.reads.push_back(ScriptedUsbPrintBus::Error(win_error::kFileNotFound));
  rig.Queue(rig.Packet().Error(4).Build());
  std::uint8_t error_code = 0;
  EXPECT_TRUE(loader.WaitUntilReady(5, error_code));
  EXPECT_EQ(error_code, 4);
  EXPECT_EQ(rig.bus.read_count, 3);
  EXPECT_EQ(rig.PollPauses(), 2u);
}

TEST_F(Kestova4200Test, WaitUntilReadyOnAnUnpluggedLoaderKeepsTheCallersCodeAndIsBounded) {
  rig.bus.devices.clear();
  std::uint8_t error_code = 77;
  const auto start = rig.pauses.Now();
  EXPECT_FALSE(loader.WaitUntilReady(5, error_code));
  EXPECT_EQ(error_code, 77);
  // The device is opened anew on each try, so a loader that is plugged in during the wait can
  // still be found.
  EXPECT_EQ(rig.bus.open_count, 5);
  EXPECT_EQ(rig.PollPauses(), 5u);
  // Each failed try costs the one-second pause and no more, measured on the virtual clock.
  EXPECT_EQ(rig.pauses.Now() - start, milliseconds(5 * 1000));
}

TEST_F(Kestova4200Test, RunCommandSendsThePlainFrameAndWaitsForReady) {
  rig.QueueCommand(opcode::kPickOrDrop);
  EXPECT_TRUE(loader.RunCommand(opcode::kPickOrDrop, 10));
  EXPECT_EQ(rig.bus.written, Frames{kPickOrDropFrame});
  // The status before the command, the reply, and the status after it.
  EXPECT_EQ(rig.bus.read_count, 3);
}

TEST_F(Kestova4200Test, RunCommandSendsNothingWhenTheLoaderStaysBusy) {
  // The wait before sending has five tries of its own, whatever number the caller passes. The idle
  // packet queued sixth would let the command through if it were read.
  rig.QueueTimes(5, rig.Packet().State('B').Build());
  rig.Queue(rig.Idle());
  EXPECT_FALSE(loader.RunCommand(opcode::kPickOrDrop, 10));
  EXPECT_TRUE(rig.bus.written.empty());
  EXPECT_EQ(rig.bus.read_count, 5);
}

// Clearing counts as confirmed when the reply shows the idle or cleared state and error 0
// together. Otherwise the command itself is not sent.
TEST_F(Kestova4200Test, RunCommandClearsAPendingErrorFirstAndSendsOnlyWhenConfirmed) {
  struct Case {
    const char* name;
    std::uint8_t state;
    std::uint8_t error;
    bool confirmed;
  };
  const Case cases[] = {
      {"idle", kStateIdle, 0, true},
      {"cleared", kStateCleared, 0, true},
      {"busy", 'B', 0, false},
      {"still failing", kStateIdle, 12, false},
  };
  for (const Case& c : cases) {
    testing::ModelRig<Kestova4200> fresh;
    fresh.Queue(fresh.Packet().Error(12).Build());
    fresh.Queue(fresh.Packet().State(c.state).Error(c.error).Build());
    fresh.Queue(fresh.Reply(opcode::kPickOrDrop));
    fresh.Queue(fresh.Idle());
    EXPECT_EQ(fresh.loader.RunCommand(opcode::kPickOrDrop, 10), c.confirmed) << c.name;
    const Frames expected =
        c.confirmed ? Frames{kClearErrorFrame, kPickOrDropFrame} : Frames{kClearErrorFrame};
    EXPECT_EQ(fresh.bus.written, expected) << c.name;
  }
}

// Both ends of the range are included: 128 and 170 are checked, 127 and 171 are not. The reply
// echoes 0, which is wrong for each opcode here, so success means that the echo was not compared.
TEST_F(Kestova4200Test, RunCommandChecksTheEchoOnlyFrom128To170) {
  struct Case {
    std::uint8_t opcode;
    bool checked;
  };
  const Case cases[] = {{opcode::kCalibrateDiscHeight, false},
                        {opcode::kRestoreFactoryOffsets, false},
                        {127, false},
                        {128, true},
                        {opcode::kPickOrDrop, true},
                        {170, true},
                        {171, false}};
  for (const Case& c : cases) {
    testing::ModelRig<Kestova4200> fresh;
    fresh.Queue(fresh.Idle());
    fresh.Queue(fresh.Reply(/*echo=*/0));
    fresh.Queue(fresh.Idle());
    EXPECT_EQ(fresh.loader.RunCommand(c.opcode, 10), !c.checked) << int{c.opcode};
    // A wrong echo ends the command without the final wait.
    EXPECT_EQ(fresh.bus.read_count, c.checked ? 2 : 3) << int{c.opcode};
    EXPECT_EQ(fresh.bus.written.size(), 1u);
  }
}

TEST_F(Kestova4200Test, RunCommandTreatsAReplyCutBeforeTheEchoAsAWrongEcho) {
  const Bytes reply = rig.Reply(opcode::kPickOrDrop);
  rig.Queue(rig.Idle());
  // These are bytes 0 to 60, so the packet stops just before the echo at 61.
  rig.Queue(Bytes(reply.begin(), reply.begin() + 61));
  rig.Queue(rig.Idle());
  EXPECT_FALSE(loader.RunCommand(opcode::kPickOrDrop, 10));
  EXPECT_EQ(rig.bus.read_count, 2);
}

// The echo is right and the last packet is idle, so the error code alone makes the command fail.
TEST_F(Kestova4200Test, RunCommandFailsOnAnErrorCodeAfterTheCommand) {
  rig.Queue(rig.Idle());
  rig.Queue(rig.Reply(opcode::kHover));
  rig.Queue(rig.Packet().Error(7).Build());
  EXPECT_FALSE(loader.RunCommand(opcode::kHover, 30));
}

TEST_F(Kestova4200Test, RunCommandWaitsAtMostItsTriesAfterTheCommand) {
  rig.Queue(rig.Idle());
  rig.Queue(rig.Reply(opcode::kHover));
  rig.QueueTimes(31, rig.Packet().State('B').Build());
  EXPECT_FALSE(loader.RunCommand(opcode::kHover, 30));
  // One status read before the command, one reply and 30 polls; the 31st busy packet stays unread.
  EXPECT_EQ(rig.bus.read_count, 32);
  EXPECT_EQ(rig.PollPauses(), 30u);
}

TEST_F(Kestova4200Test, RunCommandFailsOnAFailedExchange) {
  rig.Queue(rig.Idle());
  ScriptedUsbPrintBus::WriteStep failing;
  failing.error = win_error::kFileNotFound;
  rig.bus.writes.push_back(failing);
  EXPECT_FALSE(loader.RunCommand(opcode::kHover, 30));
  // The read is the status check before the command. After a failed write no reply is read.
  EXPECT_EQ(rig.bus.read_count, 1);
  EXPECT_NE(loader.GetLastErrorText().find(L"Failed to write USB port 'USB003' - "),
            std::wstring::npos);
}

TEST_F(Kestova4200Test, MoveToSendsTheMoveOfEachPlace) {
  struct Case {
    int position;
    Bytes frame;
  };
  const Case cases[] = {
      {RightBin, kMoveToRightBinFrame},
      {LeftBin, {0x1B, 0x04, 0x8D, 0x00, 0x00, 0x00, 0x00, 0xAC}},
      {Printer, {0x1B, 0x04, 0x8E, 0x00, 0x00, 0x00, 0x00, 0xAD}},
      {Recorder, {0x1B, 0x04, 0x8F, 0x00, 0x00, 0x00, 0x00, 0xAE}},
  };
  for (const Case& c : cases) {
    testing::ModelRig<Kestova4200> fresh;
    // Index 2 of a frame is its opcode, which the queued reply must echo.
    fresh.QueueCommand(c.frame[2]);
    EXPECT_TRUE(fresh.loader.MoveTo(c.position)) << c.position;
    EXPECT_EQ(fresh.bus.written, Frames{c.frame}) << c.position;
  }
}

TEST_F(Kestova4200Test, MoveToWithoutAPlaceTouchesNothing) {
  // The pick depth can be set but is not a place to move to. 144 is 0x90, the opcode of the move
  // to the right bin, and is not taken as a position either.
  for (int position : {int{PickDepth}, 5, -1, 144}) {
    EXPECT_FALSE(loader.MoveTo(position)) << position;
  }
  EXPECT_EQ(rig.bus.open_count, 0);
}

// The parameter number travels in byte 3 and the value in byte 5, cut to its low 8 bits: 300 is
// 0x12C and goes out as 0x2C, or 44.
TEST_F(Kestova4200Test, SetOffsetWritesTheParameterPausesThenMoves) {
  struct Case {
    const char* name;
    int offset;
    int position;
    Bytes set_frame;
    Bytes move_frame;
  };
  const Case cases[] = {
      {"right bin -3",
       -3,
       RightBin,
       {0x1B, 0x04, 0x00, 0x0D, 0x01, 0xFD, 0x00, 0x2A},
       kMoveToRightBinFrame},
      {"printer 3",
       3,
       Printer,
       {0x1B, 0x04, 0x00, 0x0C, 0x01, 0x03, 0x00, 0x2F},
       {0x1B, 0x04, 0x8E, 0x00, 0x00, 0x00, 0x00, 0xAD}},
      {"pick depth 150 moves to the right bin",
       150,
       PickDepth,
       {0x1B, 0x04, 0x00, 0x10, 0x01, 0x96, 0x00, 0xC6},
       kMoveToRightBinFrame},
      {"left bin -1 travels as 255",
       -1,
       LeftBin,
       {0x1B, 0x04, 0x00, 0x09, 0x01, 0xFF, 0x00, 0x28},
       {0x1B, 0x04, 0x8D, 0x00, 0x00, 0x00, 0x00, 0xAC}},
      {"recorder 300 travels as 44",
       300,
       Recorder,
       {0x1B, 0x04, 0x00, 0x0A, 0x01, 0x2C, 0x00, 0x56},
       {0x1B, 0x04, 0x8F, 0x00, 0x00, 0x00, 0x00, 0xAE}},
  };
  for (const Case& c : cases) {
    testing::ModelRig<Kestova4200> fresh;
    fresh.Queue(fresh.Idle());
    fresh.Queue(fresh.Packet().Build());  // the set-parameter reply is not looked at
    fresh.QueueCommand(c.move_frame[2]);
    EXPECT_TRUE(fresh.loader.SetOffsetAndMoveTo(c.offset, c.position)) << c.name;
    EXPECT_EQ(fresh.bus.written, (Frames{c.set_frame, c.move_frame})) << c.name;
    // The pause comes between the parameter's reply and the move's first status read.
    const auto& paused = fresh.pauses.Recorded();
    // Two pauses come before the 100 ms one and three after it, so its index shows where it falls
    // in the sequence.
    ASSERT_EQ(paused.size(), 6u) << c.name;
    EXPECT_EQ(paused[2], milliseconds(100)) << c.name;
    EXPECT_EQ(fresh.pauses.CountOf(milliseconds(100)), 1u) << c.name;
  }
}

// Error 12 is not cleared before the parameter is written. The move then reads its own status,
// which shows no error, so no clearing frame appears at all.
TEST_F(Kestova4200Test, SetOffsetWritesDespiteAPendingError) {
  rig.Queue(rig.Packet().Error(12).Build());
  rig.Queue(rig.Idle());
  rig.Queue(rig.Idle());
  rig.Queue(rig.Reply(opcode::kMoveToRightBin));
  rig.Queue(rig.Idle());
  EXPECT_TRUE(loader.SetOffsetAndMoveTo(-3, RightBin));
  ASSERT_EQ(rig.bus.written.size(), 2u);
  EXPECT_EQ(rig.bus.written[0][2], opcode::kSetParameter4200);
}

TEST_F(Kestova4200Test, SetOffsetStopsBeforeTheMoveWhenTheWriteFails) {
  rig.Queue(rig.Idle());
  // The parameter frame goes out but reading its reply fails, which ends the call before the pause
  // and the move.
  rig.bus.reads.push_back(ScriptedUsbPrintBus::Error(win_error::kFileNotFound));
  EXPECT_FALSE(loader.SetOffsetAndMoveTo(3, Printer));
  EXPECT_EQ(rig.bus.written.size(), 1u);
  EXPECT_EQ(rig.pauses.CountOf(milliseconds(100)), 0u);
}

// The position is checked before the device is opened. The pick depth is accepted here, unlike in
// MoveTo.
TEST_F(Kestova4200Test, SetOffsetOutsideThePositionTableTouchesNothing) {
  for (int position : {5, -1, 255}) {
    EXPECT_FALSE(loader.SetOffsetAndMoveTo(3, position)) << position;
  }
  EXPECT_EQ(rig.bus.open_count, 0);
}

// Unlike a parameter write, this command clears a pending error first. The location travels in
// byte 3, 2 for the printer.
TEST_F(Kestova4200Test, CalibrateDiscHeightAtSendsTheLocationWithoutEchoCheck) {
  rig.Queue(rig.Packet().Error(5).Build());
  rig.Queue(rig.Idle());             // clearing confirmed
  rig.Queue(rig.Reply(/*echo=*/0));  // not looked at
  rig.Queue(rig.Idle());
  EXPECT_TRUE(
      loader.CalibrateDiscHeightAt(static_cast<std::uint8_t>(DiscHeightLocation::Printer), 20));
  EXPECT_EQ(rig.bus.written,
            (Frames{kClearErrorFrame, {0x1B, 0x04, 0x0C, 0x02, 0x00, 0x00, 0x00, 0x2D}}));
}

// The top drive is location 0, so the checksum is 0x1B + 0x04 + 0x0C = 0x2B. The device is idle
// afterwards, yet its error code still makes the call fail.
TEST_F(Kestova4200Test, CalibrateDiscHeightAtFailsOnAnErrorCodeAfterwards) {
  rig.Queue(rig.Idle());
  rig.Queue(rig.Reply(0));
  rig.Queue(rig.Packet().Error(33).Build());
  EXPECT_FALSE(
      loader.CalibrateDiscHeightAt(static_cast<std::uint8_t>(DiscHeightLocation::TopDrive), 20));
  EXPECT_EQ(rig.bus.written, (Frames{{0x1B, 0x04, 0x0C, 0x00, 0x00, 0x00, 0x00, 0x2B}}));
}

}  // namespace
}  // namespace kestova
