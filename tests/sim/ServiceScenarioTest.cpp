// Whole service scenarios of the tool against the virtual loader, on the virtual clock.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "fixtures/FirmwareFile.h"
#include "fixtures/ParamPrinters.h"
#include "fixtures/TempDirectory.h"
#include "models/LoaderTypes.h"
#include "platform/RegistryKey.h"
#include "sim/LoaderErrors.h"
#include "sim/ServiceFixture.h"

namespace kestova::sim {
namespace {

using std::chrono::milliseconds;
using testing::ServiceFixture;

class ServiceScenarioTest : public ::testing::TestWithParam<const LoaderModel*> {
 protected:
  void SetUp() override { ASSERT_TRUE(fixture_.Detect()); }
  bool Is4200() const { return GetParam() == &k4200Model; }
  LoaderState& state() { return fixture_.virtual_loader.state(); }

  ServiceFixture fixture_{*GetParam()};
  KestovaLoader& loader() { return *fixture_.loader; }
};

TEST_P(ServiceScenarioTest, DetectionFindsIdentityDrivesAndPort) {
  EXPECT_EQ(loader().GetModelName(), Is4200() ? L"Kestova 4200 Series" : L"Kestova SE-3");
  EXPECT_EQ(loader().GetFirmwareVersion(), Is4200() ? L"4.21" : L"1.37");
  EXPECT_EQ(loader().IsSingleBinModel(), !Is4200());
  EXPECT_EQ(loader().GetDriveCount(), Is4200() ? 2u : 1u);
  EXPECT_EQ(loader().GetDriveLetter(0), L'E');
  ASSERT_NE(loader().GetPort(), nullptr);
  EXPECT_EQ(loader().GetPort()->Name(), testing::VirtualPortName());
  EXPECT_EQ(loader().GetPort()->Path(), fixture_.virtual_loader.DevicePath());

  // A second refresh keeps the port and reads the same identity.
  KestovaLoader* const before = &loader();
  // The addresses are compared, not just the contents, so a refresh that replaced the port with an
  // equal one would fail here.
  LoaderPort* const port = loader().GetPort();
  EXPECT_TRUE(loader().RefreshRobotInfo());
  EXPECT_EQ(&loader(), before);
  EXPECT_EQ(loader().GetPort(), port);
}

TEST_P(ServiceScenarioTest, EveryOffsetSteppedAndWrittenReadsBackAndFactoryRestoreUndoesIt) {
  // Pairs a position with the getter that reads its offset, so that one loop can check that a
  // write reached the offset meant for that position.
  struct Offset {
    int position;
    int (KestovaLoader::*read)();
  };
  std::vector<Offset> offsets = {{RightBin, &KestovaLoader::GetRightBinOffset},
                                 {Printer, &KestovaLoader::GetPrinterOffset},
                                 {Recorder, &KestovaLoader::GetRecorderOffset},
                                 {PickDepth, &KestovaLoader::GetPickDepth}};
  if (Is4200()) offsets.push_back({LeftBin, &KestovaLoader::GetLeftBinOffset});
  // Taken by value before the first write, as the loop below changes the live parameters.
  const auto factory = state().parameters;

  for (const Offset& offset : offsets) {
    const int read = (loader().*offset.read)();
    // Stepping by one from the value just read works for either sign: the right bin goes from 3 to
    // 2 on the 4200 and from -3 to -4 on the SE-3, and the restore below brings back 3 and -3.
    EXPECT_TRUE(loader().SetOffsetAndMoveTo(read - 1, offset.position)) << offset.position;
    EXPECT_EQ((loader().*offset.read)(), read - 1) << offset.position;
  }
  EXPECT_NE(state().parameters, factory);
  // The moves made along with the writes must not lose or add a disc.
  EXPECT_EQ(state().TotalDiscs(), Is4200() ? 10 : 5);

  EXPECT_TRUE(loader().RestoreFactoryOffsets());
  EXPECT_EQ(state().parameters, factory);
  EXPECT_EQ(loader().GetRightBinOffset(), Is4200() ? 3 : -3);
}

TEST_P(ServiceScenarioTest, PickMoveHoverDropCarriesTheDiscIntoThePrinterTray) {
  EXPECT_FALSE(loader().IsDiscInPicker());
  ASSERT_TRUE(loader().PickFromRightBin());
  EXPECT_TRUE(loader().IsDiscInPicker());
  EXPECT_TRUE(loader().OpenPrinterTray());
  EXPECT_TRUE(loader().MoveTo(Printer));
  EXPECT_TRUE(loader().Hover());
  EXPECT_TRUE(state().hovering);
  EXPECT_TRUE(loader().DropDisc());
  EXPECT_FALSE(loader().IsDiscInPicker());
  EXPECT_TRUE(state().printer_has_disc);
  EXPECT_EQ(state().right_bin_discs, 4);

  // And back into the bin it came from.
  EXPECT_TRUE(loader().PickDisc());
  EXPECT_TRUE(loader().MoveTo(RightBin));
  EXPECT_TRUE(loader().DropDisc());
  EXPECT_TRUE(loader().ClosePrinterTray());
  EXPECT_EQ(state().right_bin_discs, 5);
  EXPECT_FALSE(state().printer_tray_open);
}

TEST_P(ServiceScenarioTest, PickFromEmptyBinFailsAndTheNextCommandClearsTheError) {
  state().right_bin_discs = 0;
  // The SE-3's command wait does not look at the error code, so only the 4200 reports failure.
  EXPECT_EQ(loader().PickFromRightBin(), !Is4200());
  // Checked on both models, since on the SE-3 the picker and the error code are the signs of
  // failure, not the return value.
  EXPECT_FALSE(loader().IsDiscInPicker());
  EXPECT_EQ(loader().GetErrorCode(), loader_error::kInputBinEmpty);
  state().right_bin_discs = 1;
  EXPECT_TRUE(loader().PickFromRightBin());
  EXPECT_TRUE(loader().IsDiscInPicker());
  EXPECT_EQ(loader().GetErrorCode(), 0);
}

TEST_P(ServiceScenarioTest, DiscHeightCalibrationRunsWithDiscsInTheBins) {
  EXPECT_TRUE(loader().CalibrateDiscHeight());
  EXPECT_EQ(state().disc_height_calibrations, 1);
  // Eight seconds of calibration are seen by the tool's own polls.
  EXPECT_GE(fixture_.pauses.CountOf(milliseconds(1000)), 5u);
}

TEST_P(ServiceScenarioTest, PrintheadAlignmentAndCleaningRunThroughTheLibraryStatus) {
  // Drops the pauses recorded during detection, so that the exact count of 15 s waits below
  // belongs to the alignment.
  fixture_.pauses.ClearRecord();
  EXPECT_TRUE(loader().AlignPrinthead());
  EXPECT_EQ(fixture_.pauses.CountOf(milliseconds(15000)), 1u);
  // After the single 15 s wait about 3 s of the alignment remain, which is six polls of 500 ms;
  // asking for five leaves room for one less.
  EXPECT_GE(fixture_.pauses.CountOf(milliseconds(500)), 5u);  // 18 s of alignment
  EXPECT_TRUE(loader().CleanPrinthead());

  // Both bins are emptied so that neither can supply a disc, whichever model runs. The text
  // checked below joins the failed operation and the library's reason with a dash.
  state().right_bin_discs = 0;
  state().left_bin_discs = 0;
  EXPECT_FALSE(loader().CleanPrinthead());
  EXPECT_EQ(loader().GetLastErrorText(),
            L"Clean printhead operation failed - No disc in the input bin for the printhead "
            L"operation");
}

TEST_P(ServiceScenarioTest, DriveAssignmentLandsInTheDriveRecords) {
  ASSERT_TRUE(loader().ReinitDrives());
  ASSERT_EQ(loader().GetDriveCount(), Is4200() ? 2u : 1u);
  EXPECT_TRUE(loader().OpenDriveTray(0));
  EXPECT_TRUE(state().drives[0].tray_open);
  EXPECT_TRUE(loader().CloseDriveTray(0));
  EXPECT_FALSE(state().drives[0].tray_open);

  if (Is4200()) {
    // The first argument is the drive's index and the second its place. The two are crossed on
    // purpose: drive 0 is E: and goes to place 1, so Drive01 must name E: and Drive00 F:. A
    // straight assignment could not tell an entry numbered by place from one numbered by drive.
    ASSERT_TRUE(loader().SetRoboticDrive(0, 1));
    ASSERT_TRUE(loader().SetRoboticDrive(1, 0));
  } else {
    ASSERT_TRUE(loader().SetRoboticDrive(0, 0));
    // The SE-3 has one drive place, so place 1 is refused, and the checks below still find the
    // drive at place 0.
    EXPECT_FALSE(loader().SetRoboticDrive(0, 1));
    EXPECT_EQ(loader().GetLastErrorText(),
              L"Set Robotic Drive failed - Invalid robotic drive position");
  }
  // The library keeps each place's drive under its model's key, where the drive dialog copies
  // it from.
  RegistryKey key(RegistryRoot::kCurrentUser,
                  Is4200() ? L"Software\\Kestova\\RobotLib\\Kestova 4200 Series"
                           : L"Software\\Kestova\\RobotLib\\Kestova SE-3",
                  RegistryKey::KeyModeRead);
  ASSERT_TRUE(key.IsOpen());
  EXPECT_EQ(key.ReadString(L"Drive00"), Is4200() ? L"F: KESTOVA BD-R 12X" : L"E: KESTOVA BD-R 12X");
  EXPECT_EQ(key.ReadString(L"Drive01"), Is4200() ? L"E: KESTOVA BD-R 12X" : L"");

  // The drive records are looked at after a refresh, so the places compared are those the library
  // reports and not values left over from the assignment.
  ASSERT_TRUE(loader().RefreshRobotInfo());
  EXPECT_EQ(ReadLe32(loader().GetDriveRecord(0), kDriveInfoRoboticPositionOffset),
            Is4200() ? 1u : 0u);
  if (Is4200()) {
    EXPECT_EQ(ReadLe32(loader().GetDriveRecord(1), kDriveInfoRoboticPositionOffset), 0u);
  }
}

TEST_P(ServiceScenarioTest, FirmwareUpdateChangesTheVersion) {
  const testing_support::TempDirectory folder;
  // The version line starts at byte 23, after the first line and its newline. The padding makes
  // the file 5054 bytes long, far larger than an eight-byte command frame.
  const auto path = kestova::testing::WriteFirmwareFile(
      folder.path(), "K.fzp",
      "KESTOVA firmware image\nKESTOVA-FIRMWARE-VERSION: 9.01\n" + std::string(5000, 'x'));
  // Without this, a 30 s pause from before the update would count towards the single one expected
  // below.
  fixture_.pauses.ClearRecord();
  EXPECT_TRUE(loader().UpdateFirmware(path.wstring()));
  EXPECT_EQ(loader().GetFirmwareVersion(), L"9.01");
  EXPECT_EQ(fixture_.pauses.CountOf(milliseconds(30000)), 1u);
  // The loader works on after its restart.
  EXPECT_TRUE(loader().MoveTo(Printer));
}

INSTANTIATE_TEST_SUITE_P(BothModels, ServiceScenarioTest,
                         ::testing::Values(&k4200Model, &kSe3Model), [](const auto& info) {
                           return info.param == &k4200Model ? "Model4200" : "ModelSe3";
                         });

TEST(ServiceScenario4200Test, DiscHeightCalibrationWithALeftBinEmptyGivesTheLibraryText) {
  ServiceFixture fixture(k4200Model);
  ASSERT_TRUE(fixture.Detect());
  fixture.virtual_loader.state().left_bin_discs = 0;
  EXPECT_FALSE(fixture.loader->CalibrateDiscHeight());
  EXPECT_EQ(fixture.loader->GetLastErrorText(),
            L"Disc height calibration failed - no disc found in an input bin");
  EXPECT_EQ(fixture.virtual_loader.state().disc_height_calibrations, 0);
}

TEST(ServiceScenario4200Test, DiscHeightCalibrationAtADriveNeedsTheDiscInItsTray) {
  ServiceFixture fixture(k4200Model);
  ASSERT_TRUE(fixture.Detect());
  KestovaLoader& loader = *fixture.loader;
  const auto bottom = static_cast<std::uint8_t>(DiscHeightLocation::BottomDrive);
  EXPECT_FALSE(loader.CalibrateDiscHeightAt(bottom, 20));

  // Put a disc into the bottom drive the way an operator does: open its tray, carry a disc there.
  ASSERT_TRUE(loader.OpenDriveTray(1));
  ASSERT_TRUE(loader.PickFromRightBin());
  ASSERT_TRUE(loader.MoveTo(Recorder));
  ASSERT_TRUE(loader.DropDisc());
  EXPECT_TRUE(fixture.virtual_loader.state().drives[1].has_disc);
  EXPECT_TRUE(loader.CalibrateDiscHeightAt(bottom, 20));
  EXPECT_EQ(fixture.virtual_loader.state().disc_height_calibrations, 1);
}

TEST(ServiceScenarioSe3Test, WrittenOffsetsTravelInTheModelsOwnFrame) {
  ServiceFixture fixture(kSe3Model);
  ASSERT_TRUE(fixture.Detect());
  fixture.virtual_loader.ClearTrace();
  EXPECT_TRUE(fixture.loader->SetOffsetAndMoveTo(251, Recorder));
  EXPECT_EQ(fixture.loader->GetRecorderOffset(), 251);
  const auto frames = fixture.virtual_loader.ReceivedFrames();
  ASSERT_GE(frames.size(), 2u);
  EXPECT_EQ(frames[0], (std::vector<std::uint8_t>{0x1B, 0x04, 0x08, 0x01, 0xFB, 0, 0, 0x23}));
  EXPECT_EQ(frames[1], (std::vector<std::uint8_t>{0x1B, 0x04, 0x8F, 0, 0, 0, 0, 0xAE}));
}

}  // namespace
}  // namespace kestova::sim
