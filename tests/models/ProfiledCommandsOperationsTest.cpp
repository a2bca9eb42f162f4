// The fixed operations on both models: they must behave the same apart from the model operations.
#include <gtest/gtest.h>

#include <cwchar>
#include <functional>
#include <optional>
#include <string>

#include "ModelRig.h"
#include "platform/WindowsError.h"

namespace kestova {
namespace {

using testing::Bytes;
using testing::Frames;
using testing::ScriptedUsbPrintBus;

Bytes PlainFrame(std::uint8_t code) {
  return Bytes{0x1B, 0x04, code, 0, 0, 0, 0, static_cast<std::uint8_t>(0x1F + code)};
}

template <typename Model>
class ProfiledCommandsOperationsTest : public ::testing::Test {
 protected:
  testing::ModelRig<Model> rig;
  KestovaLoader& loader = rig.loader;
};

using Models = ::testing::Types<Kestova4200, KestovaSE3>;

std::wstring HexText(unsigned value) {
  wchar_t text[3];
  std::swprintf(text, 3, L"%02X", value & 0xFFu);
  return text;
}
TYPED_TEST_SUITE(ProfiledCommandsOperationsTest, Models);

TYPED_TEST(ProfiledCommandsOperationsTest, SingleCommandsSendTheirOpcodeAndWaitTheirTries) {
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
      fresh.QueueTimes(c.wait_tries + 5, fresh.Packet().State('B').Build());
      EXPECT_FALSE(c.run(fresh.loader)) << c.name;
      EXPECT_EQ(fresh.PollPauses(), static_cast<std::size_t>(c.wait_tries)) << c.name;
    }
  }
}

TYPED_TEST(ProfiledCommandsOperationsTest, PickFromRightBinMovesThenPicks) {
  auto& rig = this->rig;
  rig.QueueCommand(opcode::kMoveToRightBin);
  rig.QueueCommand(opcode::kPickOrDrop);
  EXPECT_TRUE(this->loader.PickFromRightBin());
  EXPECT_EQ(rig.bus.written,
            (Frames{PlainFrame(opcode::kMoveToRightBin), PlainFrame(opcode::kPickOrDrop)}));
}

TYPED_TEST(ProfiledCommandsOperationsTest, PickFromRightBinSendsNoPickWhenTheMoveFailed) {
  auto& rig = this->rig;
  rig.Queue(rig.Idle());
  rig.Queue(rig.Reply(opcode::kMoveToPrinter));  // the loader took another move
  rig.QueueCommand(opcode::kPickOrDrop);
  EXPECT_FALSE(this->loader.PickFromRightBin());
  EXPECT_EQ(rig.bus.written, Frames{PlainFrame(opcode::kMoveToRightBin)});
}

TYPED_TEST(ProfiledCommandsOperationsTest, PickAndDropToggleTheGripOnlyWhenNeeded) {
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

TYPED_TEST(ProfiledCommandsOperationsTest, DropDiscOnAnUnreadableLoaderSendsNothing) {
  this->rig.bus.reads.push_back(ScriptedUsbPrintBus::Error(win_error::kFileNotFound));
  EXPECT_TRUE(this->loader.DropDisc());
  EXPECT_TRUE(this->rig.bus.written.empty());
}

TYPED_TEST(ProfiledCommandsOperationsTest, CalibrateDiscHeightFailureShowsTheLoadersCode) {
  auto& rig = this->rig;
  rig.library.error_texts[42] = L"Disc not found";
  rig.Queue(rig.Idle());
  rig.Queue(rig.Reply(opcode::kCalibrateDiscHeight));
  rig.QueueTimes(20, rig.Packet().State('B').Error(42).Build());
  rig.Queue(rig.Packet().State('B').Error(42).Build());  // read by GetErrorCode
  EXPECT_FALSE(this->loader.CalibrateDiscHeight());
  EXPECT_EQ(this->loader.GetLastErrorText(), L"Disc not found");
  ASSERT_NE(rig.library.LastCall("GetErrorString"), nullptr);
  EXPECT_EQ(rig.library.LastCall("GetErrorString")->args[1], 42u);
}

// A loader that stays busy without an error code of its own has not calibrated: the library's
// text for code 0 would report the failure as "No error". The reason says what the loader still
// reported and for how long it was waited for.
TYPED_TEST(ProfiledCommandsOperationsTest, CalibrateDiscHeightThatNeverEndsIsNoSuccessText) {
  auto& rig = this->rig;
  rig.library.error_texts[0] = L"No error";
  rig.Queue(rig.Idle());
  rig.Queue(rig.Reply(opcode::kCalibrateDiscHeight));
  rig.QueueTimes(20, rig.Packet().State('B').Build());
  rig.Queue(rig.Packet().State('B').Build());  // read by GetErrorCode
  EXPECT_FALSE(this->loader.CalibrateDiscHeight());
  EXPECT_EQ(this->loader.GetLastErrorText(),
            L"The loader did not finish the command - it still reported state 'B' (not a ready "
            L"state) after 20 s");
}

// A failed transfer is the reason the operator needs (a pulled cable, a device held by another
// program); only a loader that answers with damaged packets gets the library's text for code 527.
TYPED_TEST(ProfiledCommandsOperationsTest, CalibrateDiscHeightOnAnUnreadableLoaderNamesWhatFailed) {
  struct Case {
    const char* name;
    ScriptedUsbPrintBus::ReadStep step;
    bool unplugged;
    std::wstring text;
  };
  testing::ModelRig<TypeParam> probe;
  testing::Bytes damaged = probe.Idle();
  damaged.back() = 0;
  const Case cases[] = {
      {"read error", ScriptedUsbPrintBus::Error(win_error::kFileNotFound), false,
       L"Failed to read USB port '" + probe.loader.GetPort()->Name() + L"' - " +
           WindowsErrorText(win_error::kFileNotFound)},
      {"unplugged", ScriptedUsbPrintBus::Silent(), true, L"Failed to open USB port '"},
      {"damaged packets", ScriptedUsbPrintBus::Data(damaged), false,
       L"The autoloader does not respond"},
  };
  for (const Case& c : cases) {
    testing::ModelRig<TypeParam> rig;
    rig.library.error_texts[527] = L"The autoloader does not respond";
    rig.bus.reads.assign(6, c.step);
    if (c.unplugged) rig.bus.devices.clear();
    EXPECT_FALSE(rig.loader.CalibrateDiscHeight()) << c.name;
    EXPECT_EQ(rig.loader.GetLastErrorText().substr(0, c.text.size()), c.text) << c.name;
    EXPECT_TRUE(rig.bus.written.empty()) << c.name;
  }
}

// A damaged packet is not left wordless where the library has no text for the code: the link's
// own words say which check it failed.
TYPED_TEST(ProfiledCommandsOperationsTest,
           CalibrateDiscHeightNamesTheDamagedPacketWhenTheLibraryHasNoText) {
  auto& rig = this->rig;
  testing::Bytes damaged = rig.Idle();
  damaged[0] = 0;
  rig.QueueTimes(6, damaged);
  EXPECT_FALSE(this->loader.CalibrateDiscHeight());
  EXPECT_EQ(this->loader.GetLastErrorText(),
            L"No valid status packet from the loader - the loader's USB link garbled the status "
            L"packet: its start byte is 00, not 01; check the USB cable at both ends, then switch "
            L"the loader off and on");
  ASSERT_NE(rig.library.LastCall("GetErrorString"), nullptr);
  EXPECT_EQ(rig.library.LastCall("GetErrorString")->args[1], 527u);
}

// A read-out says when it has no value: a lost or damaged read is never an offset of 0, and the
// last error text says why. The plain getters keep giving 0 and leave the text alone.
TYPED_TEST(ProfiledCommandsOperationsTest, ReadOffsetHasNoValueForALostRead) {
  auto& rig = this->rig;
  rig.library.error_texts[527] = L"No valid status packet from the robot";
  // A real 0 is a value.
  rig.Queue(rig.Packet().Set(testing::ModelTraits<TypeParam>::kRightBinByte, 0).Build());
  EXPECT_EQ(this->loader.ReadOffset(RightBin), std::optional<int>(0));

  testing::Bytes damaged = rig.Idle();
  damaged[damaged.size() - 2] ^= 1;
  rig.Queue(damaged);
  EXPECT_EQ(this->loader.ReadOffset(RightBin), std::nullopt);
  const std::wstring checksum =
      L" - the loader's USB link garbled the status packet: its checksum "
      L"byte is " +
      HexText(damaged[damaged.size() - 2]) + L", but its bytes add up to " +
      HexText(damaged[damaged.size() - 2] ^ 1) +
      L"; check the USB cable at both ends, then switch the loader off "
      L"and on";
  EXPECT_EQ(this->loader.GetLastErrorText(), L"No valid status packet from the robot" + checksum);

  rig.bus.reads.push_back(ScriptedUsbPrintBus::Error(win_error::kFileNotFound));
  EXPECT_EQ(this->loader.ReadOffset(RightBin), std::nullopt);
  EXPECT_NE(this->loader.GetLastErrorText().find(L"Failed to read USB port"), std::wstring::npos);

  rig.SetPreviousErrorText(L"earlier");
  rig.Queue(damaged);
  EXPECT_EQ(this->loader.GetRightBinOffset(), 0);
  EXPECT_EQ(this->loader.GetLastErrorText(), L"earlier");
  // The library without a text of its own for the code.
  rig.library.error_texts.erase(527);
  rig.Queue(damaged);
  EXPECT_EQ(this->loader.ReadOffset(Printer), std::nullopt);
  EXPECT_EQ(this->loader.GetLastErrorText(), L"No valid status packet from the loader" + checksum);
  // A position the model does not have asks nothing.
  const int reads = rig.bus.read_count;
  EXPECT_EQ(this->loader.ReadOffset(7), std::nullopt);
  EXPECT_EQ(rig.bus.read_count, reads);
}

}  // namespace
}  // namespace kestova
