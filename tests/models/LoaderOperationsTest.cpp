// The fixed operations on both models: they must behave the same apart from the model operations.
#include <gtest/gtest.h>

#include <functional>

#include "ModelRig.h"

namespace kestova {
namespace {

using testing::Bytes;
using testing::Frames;
using testing::ScriptedUsbPrintBus;

// 1B and 04 add up to 1F and the four parameters are 0, so the checksum is 1F + code cut to 8
// bits: for opcode 148 (hex 94) it is B3.
Bytes PlainFrame(std::uint8_t code) {
  return Bytes{0x1B, 0x04, code, 0, 0, 0, 0, static_cast<std::uint8_t>(0x1F + code)};
}

template <typename Model>
class LoaderOperationsTest : public ::testing::Test {
 protected:
  testing::ModelRig<Model> rig;
  // Refers to a member of rig, so rig has to stay declared above it.
  KestovaLoader& loader = rig.loader;
};

using Models = ::testing::Types<Kestova4200, KestovaSE3>;
TYPED_TEST_SUITE(LoaderOperationsTest, Models);

// Both halves of each case build a rig of their own, since unread packets and written frames would
// otherwise carry over into the next run.
TYPED_TEST(LoaderOperationsTest, SingleCommandsSendTheirOpcodeAndWaitTheirTries) {
  struct Case {
    const char* name;
    std::function<bool(KestovaLoader&)> run;
    std::uint8_t opcode;
    int wait_tries;
  };
  const Case cases[] = {
      {"restore", [](KestovaLoader& l) { return l.RestoreFactoryOffsets(); }, 11, 10},
      {"close tray", [](KestovaLoader& l) { return l.ClosePrinterTray(); }, 148, 10},
      {"open tray", [](KestovaLoader& l) { return l.OpenPrinterTray(); }, 147, 10},
      {"hover", [](KestovaLoader& l) { return l.Hover(); }, 155, 30},
      {"disc height", [](KestovaLoader& l) { return l.CalibrateDiscHeight(); }, 10, 20},
  };
  for (const Case& c : cases) {
    // The loader goes through.
    {
      testing::ModelRig<TypeParam> fresh;
      fresh.QueueCommand(c.opcode);
      EXPECT_TRUE(c.run(fresh.loader)) << c.name;
      EXPECT_EQ(fresh.bus.written, Frames{PlainFrame(c.opcode)}) << c.name;
    }
    // The loader never comes back: the number of polls after the command shows the tries.
    {
      testing::ModelRig<TypeParam> fresh;
      fresh.Queue(fresh.Idle());
      fresh.Queue(fresh.Reply(c.opcode));
      // Five more busy packets than tries, so the loader's own limit ends the wait and not the end
      // of the script. Calibration takes one of the spare packets when it reads the error code.
      fresh.QueueTimes(c.wait_tries + 5, fresh.Packet().State('B').Build());
      EXPECT_FALSE(c.run(fresh.loader)) << c.name;
      // Each try shows as one 1000 ms pause on the virtual clock: a hover that never ends counts
      // 30.
      EXPECT_EQ(fresh.PollPauses(), static_cast<std::size_t>(c.wait_tries)) << c.name;
    }
  }
}

// Six reads are scripted, three for each command. Comparing the whole list of frames fixes their
// order and shows that nothing else was sent.
TYPED_TEST(LoaderOperationsTest, PickFromRightBinMovesThenPicks) {
  auto& rig = this->rig;
  rig.QueueCommand(opcode::kMoveToRightBin);
  rig.QueueCommand(opcode::kPickOrDrop);
  EXPECT_TRUE(this->loader.PickFromRightBin());
  EXPECT_EQ(rig.bus.written,
            (Frames{PlainFrame(opcode::kMoveToRightBin), PlainFrame(opcode::kPickOrDrop)}));
}

TYPED_TEST(LoaderOperationsTest, PickFromRightBinSendsNoPickWhenTheMoveFailed) {
  auto& rig = this->rig;
  rig.Queue(rig.Idle());
  rig.Queue(rig.Reply(opcode::kMoveToPrinter));  // the loader took another move
  // Replies for a pick are at hand, so the missing second frame is due to the failed move and not
  // to a lack of reads.
  rig.QueueCommand(opcode::kPickOrDrop);
  EXPECT_FALSE(this->loader.PickFromRightBin());
  EXPECT_EQ(rig.bus.written, Frames{PlainFrame(opcode::kMoveToRightBin)});
}

// Picking and dropping share one opcode that toggles the grip, so a pick sent while a disc is held
// would release it. The first read, with the picker state, therefore decides whether a frame goes
// out; where none is needed, the call still returns true.
TYPED_TEST(LoaderOperationsTest, PickAndDropToggleTheGripOnlyWhenNeeded) {
  struct Case {
    const char* name;
    bool drop;
    bool holds_disc;
    bool sends;
  };
  const Case cases[] = {
      {"pick, empty picker", false, false, true},
      {"pick, disc held", false, true, false},
      {"drop, disc held", true, true, true},
      {"drop, empty picker", true, false, false},
  };
  for (const Case& c : cases) {
    testing::ModelRig<TypeParam> fresh;
    fresh.Queue(fresh.Packet().Picker(c.holds_disc ? kPickerHoldsDisc : 0).Build());
    fresh.QueueCommand(opcode::kPickOrDrop);
    KestovaLoader& loader = fresh.loader;
    EXPECT_TRUE(c.drop ? loader.DropDisc() : loader.PickDisc()) << c.name;
    EXPECT_EQ(fresh.bus.written, c.sends ? Frames{PlainFrame(opcode::kPickOrDrop)} : Frames{})
        << c.name;
  }
}

// A failed picker read ends like an empty picker: the call returns true and the toggle is not
// sent.
TYPED_TEST(LoaderOperationsTest, DropDiscOnAnUnreadableLoaderSendsNothing) {
  this->rig.bus.reads.push_back(ScriptedUsbPrintBus::Error(win_error::kFileNotFound));
  EXPECT_TRUE(this->loader.DropDisc());
  EXPECT_TRUE(this->rig.bus.written.empty());
}

TYPED_TEST(LoaderOperationsTest, CalibrateDiscHeightFailureShowsTheLoadersCode) {
  auto& rig = this->rig;
  rig.library.error_texts[42] = L"Disc not found";
  rig.Queue(rig.Idle());
  rig.Queue(rig.Reply(opcode::kCalibrateDiscHeight));
  // Twenty busy packets use up this command's 20 tries, which leaves the one queued after them for
  // the error code.
  rig.QueueTimes(20, rig.Packet().State('B').Error(42).Build());
  rig.Queue(rig.Packet().State('B').Error(42).Build());  // read by GetErrorCode
  EXPECT_FALSE(this->loader.CalibrateDiscHeight());
  EXPECT_EQ(this->loader.GetLastErrorText(), L"Disc not found");
  ASSERT_NE(rig.library.LastCall("GetErrorString"), nullptr);
  EXPECT_EQ(rig.library.LastCall("GetErrorString")->args[1], 42u);
}

TYPED_TEST(LoaderOperationsTest, CalibrateDiscHeightOnAnUnreadableLoaderReplacesTheTransferText) {
  auto& rig = this->rig;
  rig.library.error_texts[527] = L"The autoloader does not respond";
  // Every read fails; the transfer leaves its text first.
  for (int i = 0; i < 6; ++i) {
    rig.bus.reads.push_back(ScriptedUsbPrintBus::Error(win_error::kFileNotFound));
  }
  EXPECT_FALSE(this->loader.CalibrateDiscHeight());
  EXPECT_EQ(this->loader.GetLastErrorText(), L"The autoloader does not respond");
  // The command is written only once a poll has found the loader ready, and here no poll gets a
  // packet.
  EXPECT_TRUE(rig.bus.written.empty());
  EXPECT_EQ(rig.bus.read_count, 6);  // five polls before the command and the code's read
}

TYPED_TEST(LoaderOperationsTest, CalibrateDiscHeightLeavesEmptyTextWhenTheLibraryHasNone) {
  auto& rig = this->rig;
  // The rig's constructor has already attached the device, so the loader holds a port whose device
  // is now gone.
  rig.bus.devices.clear();  // unplugged: every open fails with a text of its own
  EXPECT_FALSE(this->loader.CalibrateDiscHeight());
  EXPECT_EQ(this->loader.GetLastErrorText(), L"");
  ASSERT_NE(rig.library.LastCall("GetErrorString"), nullptr);
  EXPECT_EQ(rig.library.LastCall("GetErrorString")->args[1], 527u);
}

}  // namespace
}  // namespace kestova
