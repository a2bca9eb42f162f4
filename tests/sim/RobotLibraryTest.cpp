// The virtual loader as the robot-control library.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "fixtures/VirtualPauses.h"
#include "platform/WideText.h"
#include "sim/LoaderErrors.h"
#include "sim/SimTestSupport.h"
#include "sim/VirtualLoader.h"

namespace kestova::sim {
namespace {

using std::chrono::milliseconds;

// Uses the virtual loader through the calls of the robot-control library and checks result codes,
// filled buffers and the state behind them. A test builds a Robot, whose constructor lists the
// robots and keeps the handles that later calls need. Calls answer 0 or an error code, and TextOf
// turns a code into its text, or into (none) when the library refuses it. Long actions run on
// virtual time: the call returns at once, the status says busy, and Elapse brings the end. Two
// tests switch on the library failure fault to see calls refused.
std::wstring TextOf(RobotLibrary& library, std::uint32_t code) {
  std::array<RobotLibChar, kLibraryTextChars> buffer{};
  if (library.GetErrorString(0, code, buffer.data(), kLibraryTextChars, 0) != 0) return L"(none)";
  return FromUtf16(std::u16string(buffer.data()));
}

struct Robot {
  explicit Robot(const LoaderModel& model, VirtualLoaderConfig config = {})
      : loader(model, pauses, config) {
    // Goes in as the room in the array and comes back as the number of robots listed.
    std::uint32_t count = 10;
    EXPECT_EQ(loader.Library().EnumRobots(handles.data(), &count), 0u);
    listed = count;
  }
  RobotLibrary& library() { return loader.Library(); }
  std::array<std::uint32_t, kRobotStatusWords> Status() {
    std::array<std::uint32_t, kRobotStatusWords> words{};
    // EXPECT, because ASSERT returns without a value and so cannot be used in a function that
    // returns one.
    EXPECT_EQ(library().GetRobotStatus(handles[0], words.data()), 0u);
    return words;
  }

  // Declared before the loader, which is built with it.
  VirtualPauses pauses;
  VirtualLoader loader;
  std::array<RobotLibHandle, 10> handles{};
  std::uint32_t listed = 0;
};

TEST(RobotLibraryTest, ListsTheConfiguredNumberOfRobots) {
  for (int robots : {0, 1, 2}) {
    VirtualLoaderConfig config;
    config.robot_count = robots;
    Robot robot(k4200Model, config);
    EXPECT_EQ(robot.listed, static_cast<std::uint32_t>(robots));
    if (robots == 2) {
      EXPECT_NE(robot.handles[0], robot.handles[1]);
    }
  }
}

TEST(RobotLibraryTest, RobotInformationCarriesModelNameAndFirmwareVersion) {
  struct Case {
    const LoaderModel* model;
    const wchar_t* name;
  };
  for (const Case& c :
       {Case{&k4200Model, L"Kestova 4200 Series"}, Case{&kSe3Model, L"Kestova SE-3"}}) {
    VirtualLoaderConfig config;
    config.firmware_version = L"3.10b";
    Robot robot(*c.model, config);
    RobotInfoRecord record{};
    ASSERT_EQ(robot.library().GetRobotInfo(robot.handles[0], record.data()), 0u);
    // The record is raw bytes: the name starts at byte 4 and the firmware version at byte 228,
    // both as UTF-16 text.
    EXPECT_EQ(ReadUtf16LeText(record, 4), c.name);
    EXPECT_EQ(ReadUtf16LeText(record, 228), L"3.10b");
    // A handle that was not listed must be refused, even one close to a valid handle.
    EXPECT_EQ(robot.library().GetRobotInfo(robot.handles[0] + 7, record.data()),
              library_error::kInvalidHandle);
  }
}

TEST(RobotLibraryTest, DrivesCarryTheirLetterNameAndRoboticPosition) {
  VirtualLoaderConfig config;
  // The order here is the reverse of the robotic positions, so the checks below show that drives
  // are listed as configured and not sorted by position.
  config.drives = {{L'g', L"Bottom Writer", 1}, {L'H', L"Top Writer", 0}};
  Robot robot(k4200Model, config);
  std::array<RobotLibHandle, 10> drives{};
  std::uint32_t count = 10;
  ASSERT_EQ(robot.library().EnumDrives(robot.handles[0], drives.data(), &count), 0u);
  ASSERT_EQ(count, 2u);
  // The low 16 bits of a drive handle hold its letter exactly as configured, so the small g stays
  // small.
  EXPECT_EQ(drives[0] & 0xFFFF, static_cast<std::uint32_t>(L'g'));
  EXPECT_EQ(drives[1] & 0xFFFF, static_cast<std::uint32_t>(L'H'));
  DriveInfoRecord record{};
  ASSERT_EQ(robot.library().GetDriveInfo(drives[0], record.data()), 0u);
  EXPECT_EQ(ReadUtf16LeText(record, 4), L"Bottom Writer");
  EXPECT_EQ(ReadLe32(record, 436), 1u);

  // A smaller room lists fewer drives.
  count = 1;
  ASSERT_EQ(robot.library().EnumDrives(robot.handles[0], drives.data(), &count), 0u);
  EXPECT_EQ(count, 1u);

  Robot se3(kSe3Model);
  // The call above left 1 in count. Without the reset the room would be 1, and the check could not
  // tell that the SE-3 has only one drive.
  count = 10;
  ASSERT_EQ(se3.library().EnumDrives(se3.handles[0], drives.data(), &count), 0u);
  EXPECT_EQ(count, 1u);
}

TEST(RobotLibraryTest, PrintheadActionsAreBusyForAWhileThenReady) {
  for (std::uint32_t action : {kActionAlignPrinthead, kActionCleanPrinthead}) {
    Robot robot(k4200Model);
    ASSERT_EQ(robot.library().SystemAction(robot.handles[0], action), 0u);
    EXPECT_EQ(robot.Status()[0], kRobotStateBusy);
    // A second action is refused while the first one runs.
    EXPECT_EQ(robot.library().SystemAction(robot.handles[0], action), library_error::kRobotBusy);
    // Still busy at 15 seconds and ready by 18, the sum of the two steps.
    robot.pauses.Elapse(milliseconds(15000));
    EXPECT_EQ(robot.Status()[0], kRobotStateBusy);
    robot.pauses.Elapse(milliseconds(3000));
    EXPECT_EQ(robot.Status()[0], kRobotStateReady);
  }
}

TEST(RobotLibraryTest, PrintheadActionWithoutDiscsFailsWithACodeThatHasAText) {
  VirtualLoaderConfig config;
  config.right_bin_discs = 0;
  Robot robot(kSe3Model, config);
  // The call itself succeeds; the missing disc shows only later, in the status.
  ASSERT_EQ(robot.library().SystemAction(robot.handles[0], kActionCleanPrinthead), 0u);
  robot.pauses.Elapse(milliseconds(15000));
  const auto status = robot.Status();
  // The first status word gives the state, here 2 for a failed action, and the second gives the
  // error code.
  EXPECT_EQ(status[0], 2u);
  EXPECT_EQ(status[1], library_error::kNoDiscForPrinthead);
  EXPECT_EQ(TextOf(robot.library(), status[1]),
            L"No disc in the input bin for the printhead operation");
}

TEST(RobotLibraryTest, ReinitClosesTraysAndTheNextEnumerationSays516Once) {
  Robot robot(k4200Model);
  const RobotLibHandle drive = robot.loader.DriveHandle(0);
  ASSERT_EQ(robot.library().OpenCloseDrive(drive, kDriveTrayOpen), 0u);
  EXPECT_TRUE(robot.loader.state().drives[0].tray_open);
  ASSERT_EQ(robot.library().SystemAction(robot.handles[0], kActionReinitDrives), 0u);
  // The tray is closed as soon as the call returns, before any virtual time has passed.
  EXPECT_FALSE(robot.loader.state().drives[0].tray_open);
  robot.pauses.Elapse(milliseconds(3000));
  EXPECT_EQ(robot.Status()[0], kRobotStateReady);

  std::array<RobotLibHandle, 10> drives{};
  std::uint32_t count = 10;
  // An error code that still delivers: the count is filled in as on success, so a caller can use
  // the list. The notice is given once, and the next call answers 0.
  EXPECT_EQ(robot.library().EnumDrives(robot.handles[0], drives.data(), &count),
            library_error::kDrivesChanged);
  EXPECT_EQ(count, 2u);
  count = 10;
  EXPECT_EQ(robot.library().EnumDrives(robot.handles[0], drives.data(), &count), 0u);
}

TEST(RobotLibraryTest, RejectsWhatItDoesNotKnow) {
  Robot robot(kSe3Model);
  RobotLibrary& library = robot.library();
  const RobotLibHandle drive = robot.loader.DriveHandle(0);
  EXPECT_EQ(library.SystemAction(robot.handles[0], 2), library_error::kUnknownAction);
  EXPECT_EQ(library.OpenCloseDrive(drive, 2), library_error::kInvalidArgument);
  // A robot handle is no drive handle, even though this one is valid for other calls.
  EXPECT_EQ(library.OpenCloseDrive(robot.handles[0], 0), library_error::kInvalidHandle);
  EXPECT_EQ(library.SetRoboticDrive(robot.handles[0], drive, 0, 1),
            library_error::kInvalidPosition);
  // The refused call must not have moved the drive.
  EXPECT_EQ(robot.loader.state().drives[0].robotic_position, 0u);
}

TEST(RobotLibraryTest, EveryCodeTheLoaderRaisesHasAText) {
  Robot robot(k4200Model);
  for (std::uint32_t code :
       {1u,  2u,  3u,   4u,   5u,   10u,  11u,  12u,  13u,  14u,  15u,  16u, 20u,
        21u, 40u, 501u, 502u, 503u, 504u, 505u, 506u, 507u, 508u, 516u, 527u}) {
    const std::wstring text = TextOf(robot.library(), code);
    EXPECT_NE(text, L"(none)") << code;
    EXPECT_FALSE(text.empty()) << code;
  }
  EXPECT_EQ(TextOf(robot.library(), 527), L"No valid status packet from the robot");
  EXPECT_EQ(TextOf(robot.library(), 999), L"(none)");

  // A short buffer gets as much of the text as fits, terminated.
  std::array<RobotLibChar, 6> small{};
  // Filled with a visible character so that the terminator has to come from the library and not
  // from zeroed memory.
  small.fill(u'#');
  ASSERT_EQ(robot.library().GetErrorString(0, 527, small.data(), 6, 0), 0u);
  // Six places hold five characters and the terminator, and the shortened text still counts as
  // success.
  EXPECT_EQ(std::u16string(small.data()), u"No va");
}

TEST(RobotLibraryTest, LibraryFailureFaultFailsEveryCallButTheErrorText) {
  Robot robot(k4200Model);
  // Set only after the Robot is built, because its constructor expects EnumRobots to succeed and
  // the calls below use its handles.
  robot.loader.faults().library_failure = 503;
  RobotLibrary& library = robot.library();
  RobotInfoRecord info{};
  std::array<std::uint32_t, kRobotStatusWords> status{};
  std::array<RobotLibHandle, 10> handles{};
  std::uint32_t count = 10;
  EXPECT_EQ(library.EnumRobots(handles.data(), &count), 503u);
  EXPECT_EQ(library.GetRobotInfo(robot.handles[0], info.data()), 503u);
  EXPECT_EQ(library.GetRobotStatus(robot.handles[0], status.data()), 503u);
  EXPECT_EQ(library.SystemAction(robot.handles[0], kActionAlignPrinthead), 503u);
  EXPECT_EQ(library.OpenCloseDrive(robot.loader.DriveHandle(0), 0), 503u);
  EXPECT_EQ(library.SetRoboticDrive(robot.handles[0], robot.loader.DriveHandle(0), 0, 1), 503u);
  // The error text must stay available, or a caller could not explain the failure it has just
  // received.
  EXPECT_EQ(TextOf(library, 503), L"The robot is busy");
  // Nothing changed behind the failing calls.
  EXPECT_FALSE(robot.loader.state().drives[0].tray_open);
  EXPECT_EQ(robot.loader.state().drives[0].robotic_position, 0u);
  // Still zero, so the refused printhead action never started the clock.
  EXPECT_EQ(robot.loader.state().busy_until, milliseconds(0));
}

// The library calls of the trace, in order.
std::vector<std::string> LibraryLines(const VirtualLoader& loader) {
  std::vector<std::string> lines;
  for (const TraceEntry& entry : loader.Trace()) {
    if (entry.kind == TraceEntry::Kind::kLibraryCall) lines.push_back(entry.text);
  }
  return lines;
}

// The calls the virtual loader has no mechanics for are written as the call and answer what the
// faults say.
TEST(RobotLibraryTest, CallsWithoutMechanicsAreTracedAsCalledAndFailWithTheLibrary) {
  Robot robot(k4200Model);
  RobotLibrary& library = robot.library();
  const std::u16string debug_path = ToUtf16(L"C:\\Logs\\d\u00e9bug.txt");
  // The constructor has already called EnumRobots; clearing leaves just the three calls made
  // below.
  robot.loader.ClearTrace();
  EXPECT_EQ(library.Initialize(), 0u);
  EXPECT_EQ(library.SetupDebugging(debug_path.c_str(), 5, nullptr), 0u);
  // Switched on between the calls, so the first two answer 0 and only Destroy fails.
  robot.loader.faults().library_failure = 503;
  EXPECT_EQ(library.Destroy(), 503u);
  // The trace writes the path as UTF-8, so the accented letter becomes the bytes C3 A9. The
  // literal is split after A9 because the b that follows is itself a hex digit and would be read
  // as part of the escape.
  EXPECT_EQ(LibraryLines(robot.loader),
            (std::vector<std::string>{"RobotLib_Initialize() -> 0",
                                      "RobotLib_SetupDebugging(C:\\Logs\\d\xC3\xA9"
                                      "bug.txt, 5, null) -> 0",
                                      "RobotLib_Destroy() -> 503"}));
}

}  // namespace
}  // namespace kestova::sim
