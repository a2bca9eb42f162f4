// The model operations of both models: one typed suite over what they share, with each model's
// protocol facts stated here by hand, then the few cases only one model has.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

#include "ModelRig.h"
#include "models/Kestova4200.h"
#include "models/KestovaSE3.h"
#include "platform/Pauses.h"

namespace kestova {
namespace {

using std::chrono::milliseconds;
using testing::Bytes;
using testing::Frames;
using testing::ScriptedUsbPrintBus;

// Each frame is eight bytes: 0x1B, 0x04, the opcode, four argument bytes and a checksum, which is
// the low byte of the sum of the seven bytes before it. For the right bin, 0x1B + 0x04 + 0x90 =
// 0xAF. Tests that need an opcode take it from index 2, so that position must hold.
const Bytes kMoveToRightBinFrame{0x1B, 0x04, 0x90, 0x00, 0x00, 0x00, 0x00, 0xAF};
const Bytes kMoveToLeftBinFrame{0x1B, 0x04, 0x8D, 0x00, 0x00, 0x00, 0x00, 0xAC};
const Bytes kMoveToPrinterFrame{0x1B, 0x04, 0x8E, 0x00, 0x00, 0x00, 0x00, 0xAD};
const Bytes kMoveToRecorderFrame{0x1B, 0x04, 0x8F, 0x00, 0x00, 0x00, 0x00, 0xAE};
const Bytes kClearErrorFrame{0x1B, 0x04, 0x09, 0x00, 0x00, 0x00, 0x00, 0x28};
const Bytes kPickOrDropFrame{0x1B, 0x04, 0x92, 0x00, 0x00, 0x00, 0x00, 0xB1};
const Bytes kHoverFrame{0x1B, 0x04, 0x9B, 0x00, 0x00, 0x00, 0x00, 0xBA};

// One getter together with the status packet byte it has to return. The tests put values into that
// byte and compare what the getter makes of them.
struct ReadOut {
  const char* name;
  std::size_t byte;
  // Decides how a byte above 127 must come back: 150 is -106 when signed and 150 when not.
  bool is_signed;
  std::function<int(KestovaLoader&)> read;
};

// A place and the whole frame that moves the disc there. The opcode inside the frame is also used
// to queue the matching echo.
struct MoveCase {
  int position;
  Bytes frame;
};

// An offset to store and the two frames that must follow in this order: the one that sets the
// parameter, then the move.
struct SetOffsetCase {
  const char* name;
  int offset;
  int position;
  Bytes set_frame;
  // Kept apart from the position because the two need not match: the pick depth has no move of its
  // own and goes to the right bin instead.
  Bytes move_frame;
};

// What each model's protocol says, written out by hand so that a wrong profile entry fails.
template <typename Model>
struct ModelCases;

// The primary template is only declared, so a model put on the type list without a specialization
// like this one does not compile.
template <>
struct ModelCases<Kestova4200> {
  static constexpr bool kSingleBin = false;
  static constexpr std::size_t kRecorderByte = 73;
  // The layout of the other model. Tests use it to put convincing values where this model must not
  // look.
  static constexpr PacketLayout kOtherLayout = testing::kSe3Packet;
  // The letter C is not ready on this model.
  static constexpr std::uint8_t kNotReadyState = kStateCleared;
  // Concerns only the wait for readiness. As the answer to a clear-error frame, the cleared state
  // is accepted on both models.
  static constexpr bool kClearedIsReady = false;
  // True when an error code in the status after a command makes the command fail, even though the
  // state is idle.
  static constexpr bool kErrorCodeCounts = true;
  static constexpr std::uint8_t kSetParameterOpcode = 0;
  // Time the loader is given between the reply to a set-parameter frame and the first status read
  // of the move.
  static constexpr milliseconds kStorePause{100};
  // All five values are signed on this model, the pick depth included, so a stored 150 reads back
  // as -106.
  static std::vector<ReadOut> ReadOuts() {
    return {
        {"right bin", 76, true, [](KestovaLoader& l) { return l.GetRightBinOffset(); }},
        {"left bin", 72, true, [](KestovaLoader& l) { return l.GetLeftBinOffset(); }},
        {"recorder", 73, true, [](KestovaLoader& l) { return l.GetRecorderOffset(); }},
        {"printer", 75, true, [](KestovaLoader& l) { return l.GetPrinterOffset(); }},
        {"pick depth", 79, true, [](KestovaLoader& l) { return l.GetPickDepth(); }},
    };
  }
  static std::vector<MoveCase> Moves() {
    return {{RightBin, kMoveToRightBinFrame},
            {LeftBin, kMoveToLeftBinFrame},
            {Printer, kMoveToPrinterFrame},
            {Recorder, kMoveToRecorderFrame}};
  }
  // Positions the model has no parameter for, on top of those outside the table.
  static std::vector<int> MissingPositions() { return {}; }
  // The arguments are the parameter number, 0x01 and the low byte of the offset. For -3 that byte
  // is 0xFD, and 0x1B + 0x04 + 0x0D + 0x01 + 0xFD = 0x12A leaves the checksum 0x2A. Offsets are
  // cut to a byte, not refused: 300 - 256 = 44, or 0x2C.
  static std::vector<SetOffsetCase> SetOffsets() {
    return {
        {"right bin -3",
         -3,
         RightBin,
         {0x1B, 0x04, 0x00, 0x0D, 0x01, 0xFD, 0x00, 0x2A},
         kMoveToRightBinFrame},
        {"printer 3",
         3,
         Printer,
         {0x1B, 0x04, 0x00, 0x0C, 0x01, 0x03, 0x00, 0x2F},
         kMoveToPrinterFrame},
        {"pick depth 150 moves to the right bin",
         150,
         PickDepth,
         {0x1B, 0x04, 0x00, 0x10, 0x01, 0x96, 0x00, 0xC6},
         kMoveToRightBinFrame},
        {"left bin -1 travels as 255",
         -1,
         LeftBin,
         {0x1B, 0x04, 0x00, 0x09, 0x01, 0xFF, 0x00, 0x28},
         kMoveToLeftBinFrame},
        {"recorder 300 travels as 44",
         300,
         Recorder,
         {0x1B, 0x04, 0x00, 0x0A, 0x01, 0x2C, 0x00, 0x56},
         kMoveToRecorderFrame},
    };
  }
};

// Differs from the 4200 in more than byte positions: there is no left bin, only one read-out is
// signed, and the parameter frame is laid out differently.
template <>
struct ModelCases<KestovaSE3> {
  static constexpr bool kSingleBin = true;
  static constexpr std::size_t kRecorderByte = 54;
  static constexpr PacketLayout kOtherLayout = testing::k4200Packet;
  static constexpr std::uint8_t kNotReadyState = 'B';
  // This model also reports a just-cleared error state as ready.
  static constexpr bool kClearedIsReady = true;
  // This model keeps reporting an error code after commands that succeeded.
  static constexpr bool kErrorCodeCounts = false;
  static constexpr std::uint8_t kSetParameterOpcode = 8;
  // As long as the pause before a status read, so its length alone does not tell the two apart;
  // the test also counts the pauses.
  static constexpr milliseconds kStorePause{500};
  // Only the right bin is signed here: a byte of 251 means -5 there, but 251 for the recorder. The
  // left bin is left out because its getter answers 0 without reading a packet.
  static std::vector<ReadOut> ReadOuts() {
    return {
        {"right bin", 56, true, [](KestovaLoader& l) { return l.GetRightBinOffset(); }},
        {"recorder", 54, false, [](KestovaLoader& l) { return l.GetRecorderOffset(); }},
        {"printer", 55, false, [](KestovaLoader& l) { return l.GetPrinterOffset(); }},
        {"pick depth", 59, false, [](KestovaLoader& l) { return l.GetPickDepth(); }},
    };
  }
  static std::vector<MoveCase> Moves() {
    return {{RightBin, kMoveToRightBinFrame},
            {Printer, kMoveToPrinterFrame},
            {Recorder, kMoveToRecorderFrame}};
  }
  // The left bin is a valid position in general but has neither a move nor a parameter on this
  // model, so both calls must refuse it.
  static std::vector<int> MissingPositions() { return {LeftBin}; }
  // The offset follows the parameter number directly, one byte earlier than on the 4200, and no
  // 0x01 comes between them. For the recorder, 0x1B + 0x04 + 0x08 + 0x01 + 0x04 = 0x2C.
  static std::vector<SetOffsetCase> SetOffsets() {
    return {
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
         kMoveToPrinterFrame},
    };
  }
};

// The fixture is itself a template, so the test bodies reach its members through this-> and its
// types and constants through TestFixture; a bare name would not be looked up in the dependent
// base.
template <typename Model>
class ProfiledLoaderTest : public ::testing::Test {
 protected:
  using Cases = ModelCases<Model>;
  static constexpr PacketLayout kLayout = testing::ModelRig<Model>::kLayout;

  testing::ModelRig<Model> rig;
  // Bound to a member of the rig, so the rig has to be declared first and live as long as this
  // reference.
  KestovaLoader& loader = rig.loader;
};

using Models = ::testing::Types<Kestova4200, KestovaSE3>;
TYPED_TEST_SUITE(ProfiledLoaderTest, Models);

// Runs each getter against its own byte with values on both sides of the sign limit, then checks
// that reading sent nothing to the loader.
TYPED_TEST(ProfiledLoaderTest, ReadOutsTakeTheirOwnByteWithItsSignedness) {
  auto& rig = this->rig;
  EXPECT_EQ(this->loader.IsSingleBinModel(), TestFixture::Cases::kSingleBin);
  const std::vector<ReadOut> read_outs = TestFixture::Cases::ReadOuts();
  // The lowest and highest bytes in the table bound the area to fill, which depends on the model:
  // bytes 71 to 80 on the 4200 and 53 to 60 on the SE3, with one extra at each end to catch a
  // position that is off by one.
  const auto [first, last] =
      std::minmax_element(read_outs.begin(), read_outs.end(),
                          [](const ReadOut& a, const ReadOut& b) { return a.byte < b.byte; });
  // 150 and 251 come out as -106 and -5 when signed, while 5 is the same either way. None of them
  // equals the filler 0x11.
  const std::uint8_t values[] = {150, 5, 251};
  for (const ReadOut& r : read_outs) {
    // Neighbouring offsets carry other values, so a wrong byte shows.
    auto packet = rig.Packet();
    for (std::size_t b = first->byte - 1; b <= last->byte + 1; ++b) packet.Set(b, 0x11);
    for (std::uint8_t value : values) {
      rig.Queue(packet.Set(r.byte, value).Build());
      const int expected = r.is_signed ? static_cast<std::int8_t>(value) : value;
      EXPECT_EQ(r.read(this->loader), expected) << r.name << " " << int{value};
    }
  }
  EXPECT_TRUE(rig.bus.written.empty());
  // One packet per call: nothing is cached between getters, so five getters with three values make
  // 15 reads on the 4200, and four make 12 on the SE3.
  EXPECT_EQ(rig.bus.read_count, static_cast<int>(3 * read_outs.size()));
}

// The five packets are consumed in the order of the five calls below, one each, so the two lists
// must stay in step.
TYPED_TEST(ProfiledLoaderTest, PickerAndErrorCodeComeFromTheModelsOwnBytes) {
  auto& rig = this->rig;
  constexpr PacketLayout kOther = TestFixture::Cases::kOtherLayout;
  rig.Queue(rig.Packet().Picker(kPickerHoldsDisc).Build());
  // A lower-case letter is not the mark of a held disc; the comparison is exact.
  rig.Queue(rig.Packet().Picker('o').Build());
  // The mark stands where the other model keeps it, which must read as an empty picker here.
  rig.Queue(rig.Packet().Set(kOther.picker, kPickerHoldsDisc).Build());
  rig.Queue(rig.Packet().Error(200).Build());
  rig.Queue(rig.Packet().Set(kOther.error, 200).Build());
  EXPECT_TRUE(this->loader.IsDiscInPicker());
  EXPECT_FALSE(this->loader.IsDiscInPicker());
  EXPECT_FALSE(this->loader.IsDiscInPicker());
  EXPECT_EQ(this->loader.GetErrorCode(), 200);
  EXPECT_EQ(this->loader.GetErrorCode(), 0);
}

// What a damaged or missing packet does to every kind of read-out.
TYPED_TEST(ProfiledLoaderTest, UnreadablePacketsGiveTheFailureValues) {
  auto& rig = this->rig;
  constexpr PacketLayout kLayout = TestFixture::kLayout;
  constexpr std::size_t right_bin = testing::ModelTraits<TypeParam>::kRightBinByte;
  constexpr std::size_t recorder = TestFixture::Cases::kRecorderByte;
  // Every value in the undamaged packet differs from the failure value of its getter, so a damaged
  // packet that is accepted by mistake shows up at once.
  const Bytes good =
      rig.Packet().Picker(kPickerHoldsDisc).Error(9).Set(right_bin, 7).Set(recorder, 9).Build();
  // Shifts one byte and leaves the checksum as it was. The start byte, the checksum and the end
  // byte lie outside the summed range, so each of them has to be checked on its own.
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
      {"end byte", changed(kLayout.size - 1, 1)},
      {"checksum one high", changed(kLayout.size - 2, 1)},
      {"checksum one low", changed(kLayout.size - 2, -1)},
      {"short read", ScriptedUsbPrintBus::Data(Bytes(good.begin(), good.end() - 1))},
      {"other model's packet",
       ScriptedUsbPrintBus::Data(testing::StatusPacketBuilder(TestFixture::Cases::kOtherLayout)
                                     .Picker(kPickerHoldsDisc)
                                     .Set(right_bin, 7)
                                     .Set(recorder, 9)
                                     .Build())},
      {"read error", ScriptedUsbPrintBus::Error(win_error::kFileNotFound)},
      {"silent device", ScriptedUsbPrintBus::Silent()},
  };
  for (const Case& c : cases) {
    // Four copies for the four getters below. Assigning also drops whatever an earlier case left
    // in the queue.
    rig.bus.reads.assign(4, c.step);
    EXPECT_EQ(this->loader.GetRightBinOffset(), 0) << c.name;
    EXPECT_EQ(this->loader.GetRecorderOffset(), 0) << c.name;
    EXPECT_FALSE(this->loader.IsDiscInPicker()) << c.name;
    // 527 does not fit in a byte, so it cannot be confused with an error code sent by the loader.
    // The other getters return 0 or false, which a valid packet can give too.
    EXPECT_EQ(this->loader.GetErrorCode(), 527) << c.name;
  }
  EXPECT_TRUE(rig.bus.written.empty());
}

TYPED_TEST(ProfiledLoaderTest, StaleBytesOfAnEarlierPacketNeverCompleteAShortRead) {
  auto& rig = this->rig;
  // A short read that stops just before the end byte; without a fresh zero-filled buffer the end
  // byte of the packet before would make it pass.
  const Bytes ready = rig.Packet().Build();
  // This packet is whole but busy, so it uses up the first try and leaves its end byte behind as
  // the possible stale one.
  rig.Queue(rig.Packet().State('B').Build());
  // Only the last byte is missing and the checksum just before it is right, so nothing but the end
  // byte can give the short read away.
  rig.bus.reads.push_back(ScriptedUsbPrintBus::Data(Bytes(ready.begin(), ready.end() - 1)));
  std::uint8_t error_code = 0;
  EXPECT_FALSE(this->loader.WaitUntilReady(2, error_code));
}

// The state alone decides. Error code 6 is present in each packet, does not keep an idle loader
// from being ready, and is handed to the caller in both outcomes.
TYPED_TEST(ProfiledLoaderTest, WaitUntilReadyTakesOnlyTheModelsReadyStates) {
  struct Case {
    std::uint8_t state;
    bool ready;
  };
  const Case cases[] = {{kStateIdle, true},
                        {kStateCleared, TestFixture::Cases::kClearedIsReady},
                        {'B', false},
                        {0, false}};
  for (const Case& c : cases) {
    testing::ModelRig<TypeParam> fresh;
    fresh.QueueTimes(3, fresh.Packet().State(c.state).Error(6).Build());
    std::uint8_t error_code = 0;
    EXPECT_EQ(fresh.loader.WaitUntilReady(3, error_code), c.ready) << c.state;
    EXPECT_EQ(error_code, 6);
    // A ready loader is recognised on the first read and costs no pause; otherwise all three tries
    // are used, each followed by a pause.
    EXPECT_EQ(fresh.bus.read_count, c.ready ? 1 : 3) << c.state;
    EXPECT_EQ(fresh.PollPauses(), c.ready ? 0u : 3u) << c.state;
  }
}

TYPED_TEST(ProfiledLoaderTest, WaitUntilReadyReadsExactlyTriesPacketsAndPausesAfterEach) {
  for (int tries : {0, 1, 5}) {
    testing::ModelRig<TypeParam> fresh;
    for (int i = 0; i < tries; ++i) {
      // A different error code for each try shows which packet was reported last.
      fresh.Queue(fresh.Packet().State(TestFixture::Cases::kNotReadyState).Error(i + 20).Build());
    }
    fresh.Queue(fresh.Idle());  // one more that must not be read
    std::uint8_t error_code = 99;
    EXPECT_FALSE(fresh.loader.WaitUntilReady(tries, error_code)) << tries;
    EXPECT_EQ(fresh.bus.read_count, tries);
    EXPECT_EQ(fresh.PollPauses(), static_cast<std::size_t>(tries));
    // The caller gets the code of the last packet: with five tries the codes run from 20 to 24 and
    // 24 remains. With zero tries nothing is read and the 99 stays.
    EXPECT_EQ(error_code, tries == 0 ? 99 : tries - 1 + 20) << tries;
  }
}

TYPED_TEST(ProfiledLoaderTest, WaitUntilReadyStopsAtTheFirstIdlePacket) {
  auto& rig = this->rig;
  rig.Queue(rig.Packet().State('B').Error(3).Build());
  // A failed read costs a try and a pause like a busy packet but does not end the wait.
  rig.bus.reads.push_back(ScriptedUsbPrintBus::Error(win_error::kFileNotFound));
  rig.Queue(rig.Packet().Error(4).Build());
  std::uint8_t error_code = 0;
  EXPECT_TRUE(this->loader.WaitUntilReady(5, error_code));
  // The code comes from the packet that ended the wait, not from the busy one before it.
  EXPECT_EQ(error_code, 4);
  EXPECT_EQ(rig.bus.read_count, 3);
  EXPECT_EQ(rig.PollPauses(), 2u);
}

TYPED_TEST(ProfiledLoaderTest, WaitUntilReadyOnAnUnpluggedLoaderKeepsTheCallersCodeAndIsBounded) {
  auto& rig = this->rig;
  // With no device to open, each try fails before a packet is read, so there is no code to hand
  // over and the 77 must survive.
  rig.bus.devices.clear();
  std::uint8_t error_code = 77;
  const auto start = rig.pauses.Now();
  EXPECT_FALSE(this->loader.WaitUntilReady(5, error_code));
  EXPECT_EQ(error_code, 77);
  EXPECT_EQ(rig.bus.open_count, 5);
  EXPECT_EQ(rig.PollPauses(), 5u);
  // Five tries take 5000 ms on the rig's clock, so an absent loader delays the caller by one
  // second a try and no more.
  EXPECT_EQ(rig.pauses.Now() - start, milliseconds(5 * 1000));
}

TYPED_TEST(ProfiledLoaderTest, RunCommandSendsThePlainFrameAndWaitsForReady) {
  auto& rig = this->rig;
  rig.QueueCommand(opcode::kPickOrDrop);
  EXPECT_TRUE(this->loader.RunCommand(opcode::kPickOrDrop, 10));
  EXPECT_EQ(rig.bus.written, Frames{kPickOrDropFrame});
  // One status before the frame, the reply that carries the echo, and one status that ends the
  // wait.
  EXPECT_EQ(rig.bus.read_count, 3);
}

TYPED_TEST(ProfiledLoaderTest, RunCommandSendsNothingWhenTheLoaderStaysBusy) {
  auto& rig = this->rig;
  // Five busy packets use up the wait before the command. That limit is fixed and does not depend
  // on the 10 passed below, which applies only after the frame is sent.
  rig.QueueTimes(5, rig.Packet().State('B').Build());
  // Would make a sixth try succeed, so a longer wait shows as a sent frame.
  rig.Queue(rig.Idle());
  EXPECT_FALSE(this->loader.RunCommand(opcode::kPickOrDrop, 10));
  EXPECT_TRUE(rig.bus.written.empty());
  EXPECT_EQ(rig.bus.read_count, 5);
}

// An error code in the first status makes RunCommand send the clear-error frame before its own.
// The reply to that frame must show error 0 and an idle or cleared state; if not, the requested
// command is never sent.
TYPED_TEST(ProfiledLoaderTest, RunCommandClearsAPendingErrorFirstAndSendsOnlyWhenConfirmed) {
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
      {"cleared but still failing", kStateCleared, 12, false},
  };
  for (const Case& c : cases) {
    testing::ModelRig<TypeParam> fresh;
    // Idle but with an error code, which is what triggers the clearing.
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

// Both edges are tested from each side: 127 and 171 pass in spite of the wrong echo, 128 and 170
// do not.
TYPED_TEST(ProfiledLoaderTest, RunCommandChecksTheEchoOnlyFrom128To170) {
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
    testing::ModelRig<TypeParam> fresh;
    fresh.Queue(fresh.Idle());
    // Not the status from before the frame again: the loader's answer to it.
    fresh.Queue(fresh.Reply(/*echo=*/0, 'B'));
    fresh.Queue(fresh.Idle());
    EXPECT_EQ(fresh.loader.RunCommand(c.opcode, 10), !c.checked) << int{c.opcode};
    // A wrong echo ends the command without the final wait.
    EXPECT_EQ(fresh.bus.read_count, c.checked ? 2 : 3) << int{c.opcode};
    // The frame has gone out in either case. A false result from a wrong echo therefore does not
    // mean that the loader received nothing.
    EXPECT_EQ(fresh.bus.written.size(), 1u);
  }
}

TYPED_TEST(ProfiledLoaderTest, RunCommandChecksTheEchoAtTheModelsOwnByte) {
  struct Case {
    std::uint8_t opcode;
    std::uint8_t echo;
    bool ok;
  };
  const Case cases[] = {{opcode::kMoveToRecorder, opcode::kMoveToRecorder, true},
                        {opcode::kMoveToRecorder, opcode::kMoveToPrinter, false},
                        {opcode::kCalibrateDiscHeight, 0, true}};
  for (const Case& c : cases) {
    testing::ModelRig<TypeParam> fresh;
    fresh.Queue(fresh.Idle());
    // The other model's echo byte carries the opcode, so only this model's own byte can decide.
    fresh.Queue(
        fresh.Packet().Echo(c.echo).Set(TestFixture::Cases::kOtherLayout.echo, c.opcode).Build());
    fresh.Queue(fresh.Idle());
    EXPECT_EQ(fresh.loader.RunCommand(c.opcode, 15), c.ok) << int{c.opcode} << "/" << int{c.echo};
  }
}

TYPED_TEST(ProfiledLoaderTest, RunCommandTreatsAReplyCutBeforeTheEchoAsAWrongEcho) {
  auto& rig = this->rig;
  const Bytes reply = rig.Reply(opcode::kPickOrDrop);
  rig.Queue(rig.Idle());
  // The reply ends directly before the echo byte, after 61 bytes on the 4200 and 48 on the SE3, so
  // there is no echo to compare and the command fails without a final wait.
  rig.Queue(Bytes(reply.begin(), reply.begin() + TestFixture::kLayout.echo));
  rig.Queue(rig.Idle());
  EXPECT_FALSE(this->loader.RunCommand(opcode::kPickOrDrop, 10));
  EXPECT_EQ(rig.bus.read_count, 2);
}

// The same three packets give opposite results: the 4200 fails on error 7 in the last status, the
// SE3 ignores it.
TYPED_TEST(ProfiledLoaderTest, AnErrorCodeAfterTheCommandCountsOnlyWhereTheModelSaysSo) {
  auto& rig = this->rig;
  rig.Queue(rig.Idle());
  rig.Queue(rig.Reply(opcode::kHover));
  rig.Queue(rig.Packet().Error(7).Build());
  EXPECT_EQ(this->loader.RunCommand(opcode::kHover, 30), !TestFixture::Cases::kErrorCodeCounts);
  EXPECT_EQ(rig.bus.written, Frames{kHoverFrame});
}

TYPED_TEST(ProfiledLoaderTest, RunCommandWaitsAtMostItsTriesAfterTheCommand) {
  auto& rig = this->rig;
  rig.Queue(rig.Idle());
  rig.Queue(rig.Reply(opcode::kHover));
  rig.QueueTimes(31, rig.Packet().State('B').Build());
  EXPECT_FALSE(this->loader.RunCommand(opcode::kHover, 30));
  // One status before the frame, one reply and 30 tries make 32 reads; the last of the 31 busy
  // packets stays in the queue. Only the 30 tries are followed by a poll pause.
  EXPECT_EQ(rig.bus.read_count, 32);
  EXPECT_EQ(rig.PollPauses(), 30u);
}

TYPED_TEST(ProfiledLoaderTest, RunCommandFailsOnAFailedExchange) {
  auto& rig = this->rig;
  rig.Queue(rig.Idle());
  ScriptedUsbPrintBus::WriteStep failing;
  failing.error = win_error::kFileNotFound;
  rig.bus.writes.push_back(failing);
  EXPECT_FALSE(this->loader.RunCommand(opcode::kHover, 30));
  // Only the status before the frame was read. After a failed write there is no reply to wait for.
  EXPECT_EQ(rig.bus.read_count, 1);
  EXPECT_NE(this->loader.GetLastErrorText().find(L"Failed to write USB port 'USB003' - "),
            std::wstring::npos);
}

TYPED_TEST(ProfiledLoaderTest, MoveToSendsTheMoveOfEachPlace) {
  for (const MoveCase& c : TestFixture::Cases::Moves()) {
    testing::ModelRig<TypeParam> fresh;
    // Queues the packets of a successful command whose echo is the opcode at index 2 of the
    // expected frame.
    fresh.QueueCommand(c.frame[2]);
    EXPECT_TRUE(fresh.loader.MoveTo(c.position)) << c.position;
    EXPECT_EQ(fresh.bus.written, Frames{c.frame}) << c.position;
  }
}

TYPED_TEST(ProfiledLoaderTest, MoveToWithoutAPlaceTouchesNothing) {
  std::vector<int> positions = TestFixture::Cases::MissingPositions();
  // The pick depth can be set but is no place to move to. 144 is 0x90, the opcode of the move to
  // the right bin, and must not be taken for a position.
  positions.insert(positions.end(), {int{PickDepth}, 5, 7, -1, 144});
  for (int position : positions) {
    EXPECT_FALSE(this->loader.MoveTo(position)) << position;
  }
  // The position is looked up before the device is opened, so a refused move leaves no trace on
  // the bus.
  EXPECT_EQ(this->rig.bus.open_count, 0);
}

// Storing an offset takes two exchanges: the parameter frame with its reply, then a complete move
// command with its own status, reply and wait.
TYPED_TEST(ProfiledLoaderTest, SetOffsetWritesTheModelsParameterFramePausesThenMoves) {
  for (const SetOffsetCase& c : TestFixture::Cases::SetOffsets()) {
    testing::ModelRig<TypeParam> fresh;
    fresh.Queue(fresh.Idle());
    fresh.Queue(fresh.Packet().Build());  // the set-parameter reply is not looked at
    fresh.QueueCommand(c.move_frame[2]);
    EXPECT_TRUE(fresh.loader.SetOffsetAndMoveTo(c.offset, c.position)) << c.name;
    EXPECT_EQ(fresh.bus.written, (Frames{c.set_frame, c.move_frame})) << c.name;
    // The pause comes between the parameter's reply and the move's first status read.
    const auto& paused = fresh.pauses.Recorded();
    // Five reads with a pause before each, plus the store pause, make six. On the SE3, where all
    // are 500 ms, this count is what proves that the store pause took place. It is an assertion
    // because the next line uses index 2.
    ASSERT_EQ(paused.size(), 6u) << c.name;
    EXPECT_EQ(paused[2], TestFixture::Cases::kStorePause) << c.name;
    // No other pause of the exchange is as short as the 4200 series' store pause.
    const std::size_t short_store_pauses = TestFixture::Cases::kStorePause == milliseconds(100);
    EXPECT_EQ(fresh.pauses.CountOf(milliseconds(100)), short_store_pauses) << c.name;
  }
}

// Unlike RunCommand, the parameter frame is sent without clearing the error first. Error 12 is in
// the first status, yet the first frame carries the set-parameter opcode and only two frames go
// out in all.
TYPED_TEST(ProfiledLoaderTest, SetOffsetWritesDespiteAPendingError) {
  auto& rig = this->rig;
  rig.Queue(rig.Packet().Error(12).Build());
  rig.Queue(rig.Idle());
  // From here on the packets belong to the move: its status, its echo and its final status.
  rig.Queue(rig.Idle());
  rig.Queue(rig.Reply(opcode::kMoveToRightBin));
  rig.Queue(rig.Idle());
  EXPECT_TRUE(this->loader.SetOffsetAndMoveTo(-3, RightBin));
  ASSERT_EQ(rig.bus.written.size(), 2u);
  EXPECT_EQ(rig.bus.written[0][2], TestFixture::Cases::kSetParameterOpcode);
}

TYPED_TEST(ProfiledLoaderTest, SetOffsetStopsBeforeTheMoveWhenTheWriteFails) {
  auto& rig = this->rig;
  rig.Queue(rig.Idle());
  // The frame itself is written and only its reply fails. That counts as a failed store, so the
  // move is not sent.
  rig.bus.reads.push_back(ScriptedUsbPrintBus::Error(win_error::kFileNotFound));
  EXPECT_FALSE(this->loader.SetOffsetAndMoveTo(3, Printer));
  EXPECT_EQ(rig.bus.written.size(), 1u);
  // Only the pauses before the two reads: no store pause for a parameter that never arrived.
  EXPECT_EQ(rig.pauses.Recorded(),
            (std::vector<Pauses::Duration>{milliseconds(500), milliseconds(500)}));
}

TYPED_TEST(ProfiledLoaderTest, SetOffsetWithoutAParameterTouchesNothing) {
  std::vector<int> positions = TestFixture::Cases::MissingPositions();
  // The pick depth is missing from this list, unlike in the move test, because it has a parameter
  // on both models.
  positions.insert(positions.end(), {5, -1, 255});
  for (int position : positions) {
    EXPECT_FALSE(this->loader.SetOffsetAndMoveTo(3, position)) << position;
  }
  EXPECT_EQ(this->rig.bus.open_count, 0);
}

// --- What only one model has ---

class Kestova4200Test : public ::testing::Test {
 protected:
  testing::ModelRig<Kestova4200> rig;
  KestovaLoader& loader = rig.loader;
};

// Packets written out byte by byte, as the loader sends them: the checksums (sum of bytes 1 to
// 141) are worked out by hand, so nothing of the layout comes from code.
TEST_F(Kestova4200Test, HandLaidPacketsAreReadAtTheProtocolsOffsets) {
  // The sum of bytes 1 to 141 is 1018, and 1018 - 3 * 256 = 250, which is 0xFA. The start byte is
  // not part of the sum.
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
  // Seven getters and one wait read one packet each.
  rig.QueueTimes(8, status);
  EXPECT_EQ(loader.GetErrorCode(), 200);
  EXPECT_TRUE(loader.IsDiscInPicker());
  EXPECT_EQ(loader.GetRightBinOffset(), -3);
  EXPECT_EQ(loader.GetLeftBinOffset(), -2);
  EXPECT_EQ(loader.GetRecorderOffset(), 4);
  EXPECT_EQ(loader.GetPrinterOffset(), 5);
  EXPECT_EQ(loader.GetPickDepth(), -106);
  std::uint8_t error_code = 0;
  EXPECT_TRUE(loader.WaitUntilReady(1, error_code));
  EXPECT_EQ(error_code, 200);

  // A command against a pending error 7: cleared (reply state C, error 0), sent, echoed, ready.
  rig.Queue(
      testing::HandLaidPacket(144, {{0, 0x01}, {29, 'I'}, {30, 0x07}, {142, 0x50}, {143, 0x04}}));
  rig.Queue(testing::HandLaidPacket(144, {{0, 0x01}, {29, 'C'}, {142, 0x43}, {143, 0x04}}));
  // Nothing but the echo is filled in: the state is 0, which is not a ready state, and the command
  // still goes on to its final wait.
  rig.Queue(testing::HandLaidPacket(144, {{0, 0x01}, {61, 0x90}, {142, 0x90}, {143, 0x04}}));
  rig.Queue(testing::HandLaidPacket(144, {{0, 0x01}, {29, 'I'}, {142, 0x49}, {143, 0x04}}));
  EXPECT_TRUE(loader.RunCommand(opcode::kMoveToRightBin, 15));
  EXPECT_EQ(rig.bus.written, (Frames{kClearErrorFrame, kMoveToRightBinFrame}));
}

// Opcode 0x0C lies below 128, so an echo of 0 is accepted. The location travels as the first
// argument, 2 for the printer, which gives 0x1B + 0x04 + 0x0C + 0x02 = 0x2D. A pending error is
// cleared first, as with RunCommand.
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

TEST_F(Kestova4200Test, CalibrateDiscHeightAtFailsOnAnErrorCodeAfterwards) {
  rig.Queue(rig.Idle());
  rig.Queue(rig.Reply(0));
  // The last status is idle, so only its error code can make the call fail. The frame has been
  // sent by then.
  rig.Queue(rig.Packet().Error(33).Build());
  EXPECT_FALSE(
      loader.CalibrateDiscHeightAt(static_cast<std::uint8_t>(DiscHeightLocation::TopDrive), 20));
  EXPECT_EQ(rig.bus.written, (Frames{{0x1B, 0x04, 0x0C, 0x00, 0x00, 0x00, 0x00, 0x2B}}));
}

class KestovaSE3Test : public ::testing::Test {
 protected:
  testing::ModelRig<KestovaSE3> rig;
  KestovaLoader& loader = rig.loader;
};

// Packets written out byte by byte, as the loader sends them: the checksums (sum of bytes 1 to
// 97) are worked out by hand, so nothing of the layout comes from code.
TEST_F(KestovaSE3Test, HandLaidPacketsAreReadAtTheProtocolsOffsets) {
  // The sum of bytes 1 to 97 is 1120, and 1120 - 4 * 256 = 96, which is 0x60. The cleared state is
  // used on purpose of the wait below, which must accept it on this model.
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
  rig.QueueTimes(7, status);
  EXPECT_EQ(loader.GetErrorCode(), 200);
  EXPECT_TRUE(loader.IsDiscInPicker());
  EXPECT_EQ(loader.GetRightBinOffset(), -3);
  // 0xFB stays 251 because the recorder offset is unsigned here, while 0xFD in the right bin byte
  // reads as -3.
  EXPECT_EQ(loader.GetRecorderOffset(), 251);
  EXPECT_EQ(loader.GetPrinterOffset(), 120);
  EXPECT_EQ(loader.GetPickDepth(), 150);
  std::uint8_t error_code = 0;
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
  // Byte 72 is where the 4200 keeps its left bin offset. The 7 there must not be returned.
  rig.Queue(rig.Packet().Set(72, 7).Build());
  EXPECT_EQ(loader.GetLeftBinOffset(), 0);
  EXPECT_EQ(rig.bus.open_count, 0);
}

TEST_F(KestovaSE3Test, CalibrateDiscHeightAtIsNotOffered) {
  rig.library.error_texts[527] = L"unreadable";
  // Taken before the calls, because a refusal must leave the last error text as it was; callers
  // learn of it from the false result alone.
  const std::wstring before = loader.GetLastErrorText();
  for (auto location : {DiscHeightLocation::TopDrive, DiscHeightLocation::Printer}) {
    EXPECT_FALSE(loader.CalibrateDiscHeightAt(static_cast<std::uint8_t>(location), 20));
  }
  EXPECT_EQ(rig.bus.open_count, 0);
  EXPECT_EQ(loader.GetLastErrorText(), before);
}

}  // namespace
}  // namespace kestova
