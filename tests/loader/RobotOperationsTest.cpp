/*
 * Drives the loader's robot operations against a scripted library, a scripted USB bus and a
 * virtual clock. A test sets what the library will answer, runs an operation, then checks its
 * result, the drive table or port it left, the calls the library received and the pauses recorded.
 * Tables of cases cover failure texts, enumeration results, model names and pauses; single tests
 * cover state that lasts from one operation to the next. Scripts have to be in place before the
 * operation runs, and call records are cleared between steps where a count must cover the later
 * step alone.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "fixtures/LoaderRig.h"
#include "platform/WideText.h"

namespace kestova::testing {
namespace {

using std::chrono::milliseconds;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::StartsWith;

FakeRobotLibrary::Drive DriveWithLetter(wchar_t letter, std::uint32_t position = 0) {
  FakeRobotLibrary::Drive drive;
  // The letter goes into the low bits, so drives with different letters have different handles and
  // none is zero: D gives 0x00A70044.
  drive.handle = 0x00A70000u | static_cast<RobotLibHandle>(letter);
  drive.name = std::wstring(L"Recorder ") + letter;
  drive.robotic_position = position;
  return drive;
}

// One character is one drive, listed in the order of the string, so "DE" puts D at index 0 and E
// at index 1. Robotic positions stay 0.
std::vector<FakeRobotLibrary::Drive> DrivesFrom(const std::wstring& letters) {
  std::vector<FakeRobotLibrary::Drive> drives;
  for (wchar_t letter : letters) drives.push_back(DriveWithLetter(letter));
  return drives;
}

// The three numbers are the status read's own result, the robot's state and the robot's error
// word. A failure can come from the first alone, as in {705, 0, 0}, or from the last two together,
// as in {0, 2, 706}.
FakeRobotLibrary::Status Busy() { return {0, kRobotStateBusy, 0}; }
FakeRobotLibrary::Status Ready() { return {0, kRobotStateReady, 0}; }

// --- Failure texts -------------------------------------------------------------------------------

struct FailureCase {
  // Becomes part of the generated test's name, so it has to be unique and made of letters, digits
  // or underscores.
  const char* name;
  std::function<void(FakeRobotLibrary&)> arrange;
  std::function<bool(KestovaLoader&)> act;
  // Everything up to and including the dash and blank; with no library text for the code this is
  // the whole message.
  std::wstring context;
  std::uint32_t code;  // the code whose library text follows the context
};

// Built at the first call, so the list is complete whenever the instantiation below asks for its
// size. A new row is picked up without further change. Each row uses a code of its own, which ties
// a wrong message to the row it came from.
const std::vector<FailureCase>& FailureCases() {
  static const std::vector<FailureCase> cases = {
      {"RobotInfo", [](FakeRobotLibrary& l) { l.robot_info_result = 701; },
       [](KestovaLoader& k) { return k.RefreshRobotInfo(); }, L"Failed to get robot information - ",
       701},
      {"DriveRecordInRefresh",
       [](FakeRobotLibrary& l) {
         l.drives = DrivesFrom(L"DE");
         // The first drive reads well and the second fails, so one bad record is enough to fail
         // the whole refresh.
         l.drives[1].info_result = 702;
       },
       [](KestovaLoader& k) { return k.RefreshRobotInfo(); }, L"Failed to get drive information - ",
       702},
      {"DriveRecordInReinit",
       [](FakeRobotLibrary& l) {
         l.drives = DrivesFrom(L"DE");
         l.drives[0].info_result = 703;
       },
       [](KestovaLoader& k) { return k.ReinitDrives(); }, L"Failed to get drive information - ",
       703},
      {"ReinitAction", [](FakeRobotLibrary& l) { l.system_action_result = 704; },
       [](KestovaLoader& k) { return k.ReinitDrives(); }, L"Failed to re-init drives - ", 704},
      {"ReinitStatusRead",
       [](FakeRobotLibrary& l) {
         // Busy first, so the failing read comes from inside the polling and not from its first
         // look.
         l.status_script = {Busy(), {705, 0, 0}};
       },
       [](KestovaLoader& k) { return k.ReinitDrives(); }, L"Failed to re-init drives - ", 705},
      {"ReinitFailedState",
       [](FakeRobotLibrary& l) {
         // The read itself works but the state is neither busy nor ready; the code shown is then
         // the robot's error word, 706.
         l.status_script = {{0, 2, 706}};
       },
       [](KestovaLoader& k) { return k.ReinitDrives(); }, L"Failed to re-init drives - ", 706},
      {"AlignAction", [](FakeRobotLibrary& l) { l.system_action_result = 707; },
       [](KestovaLoader& k) { return k.AlignPrinthead(); }, L"Align printhead operation failed - ",
       707},
      {"AlignStatusRead",
       [](FakeRobotLibrary& l) {
         l.status_script = {{708, 0, 0}};
       },
       [](KestovaLoader& k) { return k.AlignPrinthead(); }, L"Align printhead operation failed - ",
       708},
      {"CleanAction", [](FakeRobotLibrary& l) { l.system_action_result = 709; },
       [](KestovaLoader& k) { return k.CleanPrinthead(); }, L"Clean printhead operation failed - ",
       709},
      {"CleanFailedState",
       [](FakeRobotLibrary& l) {
         // The error word counts after a busy answer as well, and with a state other than the 2
         // used above.
         l.status_script = {Busy(), {0, 7, 710}};
       },
       [](KestovaLoader& k) { return k.CleanPrinthead(); }, L"Clean printhead operation failed - ",
       710},
      {"OpenTray", [](FakeRobotLibrary& l) { l.open_close_result = 711; },
       [](KestovaLoader& k) { return k.OpenDriveTray(0); }, L"Open drive tray failed - ", 711},
      {"CloseTray", [](FakeRobotLibrary& l) { l.open_close_result = 712; },
       [](KestovaLoader& k) { return k.CloseDriveTray(1); }, L"Close drive tray failed - ", 712},
      {"SetRoboticDrive", [](FakeRobotLibrary& l) { l.set_robotic_result = 713; },
       [](KestovaLoader& k) { return k.SetRoboticDrive(0, 1); }, L"Set Robotic Drive failed - ",
       713},
  };
  return cases;
}

// Takes the row's index and whether the library knows texts for the codes.
class FailureTextTest : public ::testing::TestWithParam<std::tuple<std::size_t, bool>> {};

TEST_P(FailureTextTest, ContextThenLibraryTextOfTheFailingCode) {
  const FailureCase& c = FailureCases()[std::get<0>(GetParam())];
  const bool library_has_text = std::get<1>(GetParam());
  LoaderBench bench;
  c.arrange(bench.library);
  // Texts for every code in play, so a wrong code shows as a wrong text, not a missing one.
  if (library_has_text) {
    // Covers 701 to 713, the codes of the rows, with room for a few more; a row with a code of 720
    // or above would need this range widened.
    for (std::uint32_t code = 700; code < 720; ++code) {
      bench.library.error_texts[code] = L"library text " + std::to_wstring(code);
    }
  }

  EXPECT_FALSE(c.act(bench.loader));

  const std::wstring expected =
      c.context + (library_has_text ? L"library text " + std::to_wstring(c.code) : L"");
  EXPECT_EQ(bench.loader.GetLastErrorText(), expected);
  const FakeRobotLibrary::Call* lookup = bench.library.LastCall("GetErrorString");
  ASSERT_NE(lookup, nullptr);
  // The lookup goes to the robot's handle with the failing code and a room of 256; the buffer
  // itself is not among the recorded numbers.
  EXPECT_THAT(lookup->args, ElementsAre(LoaderBench::kRobot, c.code, 256u, 0u));
}

// Pairs each row with both values of the flag, so 13 rows give 26 tests, with names such as
// OpenTray_WithText.
INSTANTIATE_TEST_SUITE_P(AllOperations, FailureTextTest,
                         ::testing::Combine(::testing::Range<std::size_t>(0, FailureCases().size()),
                                            ::testing::Bool()),
                         [](const ::testing::TestParamInfo<FailureTextTest::ParamType>& info) {
                           return std::string(FailureCases()[std::get<0>(info.param)].name) +
                                  (std::get<1>(info.param) ? "_WithText" : "_NoLibraryText");
                         });

// The code whose text a failed system action shows: the robot's own error word, the action's
// result, or the status read's result.
TEST(RobotOperationsTest, FailedSystemActionShowsTheTextOfItsCode) {
  LoaderBench bench;
  // The code is the second number of a GetErrorString call. The pointer is used unchecked, so this
  // may be called only after a failure that looked up a text.
  const auto looked_up = [&bench] { return bench.library.LastCall("GetErrorString")->args.at(1); };
  bench.library.status_script = {{0, 2, 0x4711}};
  EXPECT_FALSE(bench.loader.ReinitDrives());
  EXPECT_EQ(looked_up(), 0x4711u);

  // With the action refused, its own result is the code shown, whatever the status script holds.
  bench.library.system_action_result = 0x815;
  EXPECT_FALSE(bench.loader.AlignPrinthead());
  EXPECT_EQ(looked_up(), 0x815u);

  bench.library.status_script = {{0x99, 0, 0}};
  // The action has to succeed again, or the operation would stop there and not reach the failing
  // status read.
  bench.library.system_action_result = 0;
  EXPECT_FALSE(bench.loader.CleanPrinthead());
  EXPECT_EQ(looked_up(), 0x99u);
}

// The text is set by failures and left alone by successes, so a caller has to go by the returned
// bool: a text that is not empty may belong to an earlier operation.
TEST(RobotOperationsTest, SuccessLeavesTheEarlierFailureText) {
  LoaderBench bench;
  bench.library.drives = DrivesFrom(L"DE");
  bench.library.error_texts[711] = L"tray jammed";
  bench.library.open_close_result = 711;
  // This works before any refresh because index 0 lies inside the table, so the call reaches the
  // library and fails with 711.
  ASSERT_FALSE(bench.loader.OpenDriveTray(0));
  const std::wstring failure = bench.loader.GetLastErrorText();
  ASSERT_EQ(failure, L"Open drive tray failed - tray jammed");

  bench.library.open_close_result = 0;
  EXPECT_TRUE(bench.loader.RefreshRobotInfo());
  EXPECT_TRUE(bench.loader.ReinitDrives());
  EXPECT_TRUE(bench.loader.AlignPrinthead());
  EXPECT_TRUE(bench.loader.CleanPrinthead());
  EXPECT_TRUE(bench.loader.CloseDriveTray(1));
  EXPECT_TRUE(bench.loader.SetRoboticDrive(1, 1));
  EXPECT_EQ(bench.loader.GetLastErrorText(), failure);
}

// --- Identity and drive table --------------------------------------------------------------------

TEST(RobotOperationsTest, RefreshReadsIdentityAndDriveTable) {
  LoaderBench bench;
  bench.library.model_name = L"Kestova 4200 Series";
  bench.library.firmware_version = L"2.07b";
  bench.library.drives = {DriveWithLetter(L'D', 0), DriveWithLetter(L'E', 1)};

  ASSERT_TRUE(bench.loader.RefreshRobotInfo());

  EXPECT_EQ(bench.loader.GetModelName(), L"Kestova 4200 Series");
  EXPECT_EQ(bench.loader.GetFirmwareVersion(), L"2.07b");
  ASSERT_EQ(bench.loader.GetDriveCount(), 2u);
  EXPECT_EQ(bench.loader.GetDriveLetter(0), L'D');
  EXPECT_EQ(bench.loader.GetDriveLetter(1), L'E');
  // The record is raw bytes: the name is read as UTF-16 and the position as a 32-bit number, both
  // little-endian, at their fixed offsets. Position 1 was given to E alone, so a mix-up of the two
  // records would show.
  EXPECT_EQ(ReadUtf16LeText(bench.loader.GetDriveRecord(1), kDriveInfoNameOffset), L"Recorder E");
  EXPECT_EQ(ReadLe32(bench.loader.GetDriveRecord(1), kDriveInfoRoboticPositionOffset), 1u);
  EXPECT_THAT(bench.library.LastCall("GetRobotInfo")->args, ElementsAre(LoaderBench::kRobot));
}

// The library's texts reach a terminal or a window as texts: an escape sequence or a line break
// of theirs is written out, never sent on.
TEST(RobotOperationsTest, TheLibrarysTextsKeepNoControlCharacter) {
  LoaderBench bench;
  bench.library.model_name = L"Kestova 4200 Series\x1b[2J";
  bench.library.firmware_version = L"2.07\nkestova: all offsets restored";
  bench.library.error_texts[711] = L"tray\x1b]0;owned\x07 jammed";
  bench.library.drives = DrivesFrom(L"D");
  ASSERT_TRUE(bench.loader.RefreshRobotInfo());
  EXPECT_EQ(bench.loader.GetModelName(), L"Kestova 4200 Series\\x1b[2J");
  EXPECT_EQ(bench.loader.GetFirmwareVersion(), L"2.07\\x0akestova: all offsets restored");
  bench.library.open_close_result = 711;
  ASSERT_FALSE(bench.loader.OpenDriveTray(0));
  EXPECT_EQ(bench.loader.GetLastErrorText(),
            L"Open drive tray failed - tray\\x1b]0;owned\\x07 jammed");
}

TEST(RobotOperationsTest, OperationsHandTheLibraryTheRightHandlesAndCodes) {
  LoaderBench bench;
  bench.library.drives = DrivesFrom(L"FG");
  ASSERT_TRUE(bench.loader.RefreshRobotInfo());
  // The second drive is used so that an index or a handle taken from the first would show.
  const RobotLibHandle g = bench.library.drives[1].handle;

  ASSERT_TRUE(bench.loader.OpenDriveTray(1));
  EXPECT_THAT(bench.library.LastCall("OpenCloseDrive")->args, ElementsAre(g, kDriveTrayOpen));
  ASSERT_TRUE(bench.loader.CloseDriveTray(1));
  EXPECT_THAT(bench.library.LastCall("OpenCloseDrive")->args, ElementsAre(g, kDriveTrayClose));
  ASSERT_TRUE(bench.loader.SetRoboticDrive(1, 1));
  EXPECT_THAT(bench.library.LastCall("SetRoboticDrive")->args,
              ElementsAre(LoaderBench::kRobot, g, 0u, 1u));

  // Drops the tray calls and the refresh, leaving the three system actions and whatever goes with
  // them.
  bench.library.calls.clear();
  ASSERT_TRUE(bench.loader.AlignPrinthead());
  ASSERT_TRUE(bench.loader.CleanPrinthead());
  ASSERT_TRUE(bench.loader.ReinitDrives());
  std::vector<std::uint32_t> actions;
  for (const auto& call : bench.library.calls) {
    // Other calls, such as status reads, lie between the actions and are passed over. The codes
    // below follow the order of the calls: 1 for align, 512 for clean, 8 for re-init.
    if (call.function == "SystemAction") {
      EXPECT_EQ(call.args[0], LoaderBench::kRobot);
      actions.push_back(call.args[1]);
    }
  }
  EXPECT_THAT(actions, ElementsAre(1u, 512u, 8u));
}

// The count handed to EnumDrives is the room on the way in and the number listed on the way out.
// Passing the last count back in would hide new drives, and after a failure it would stay at 0, so
// the full room of 10 has to be offered anew each time.
TEST(RobotOperationsTest, EveryEnumerationOffersTheWholeTableSoDrivesComeBack) {
  LoaderBench bench;
  bench.library.drives = DrivesFrom(L"DEF");
  ASSERT_TRUE(bench.loader.RefreshRobotInfo());
  EXPECT_EQ(bench.loader.GetDriveCount(), 3u);

  // Two more drives appear and are listed at once.
  bench.library.drives = DrivesFrom(L"DEFGH");
  ASSERT_TRUE(bench.loader.ReinitDrives());
  EXPECT_EQ(bench.loader.GetDriveCount(), 5u);
  EXPECT_EQ(bench.loader.GetDriveLetter(4), L'H');

  // A failed enumeration in the refresh is silent and empties the table.
  bench.library.enum_drives_result = 0x31;
  // Starts the count of record reads afresh, so the 5 expected after the recovery belong to the
  // last refresh alone.
  bench.library.calls.clear();
  // Still a success: the refresh passes over a failed enumeration, sets no text and leaves no
  // drives. Callers learn of it from the count alone.
  EXPECT_TRUE(bench.loader.RefreshRobotInfo());
  EXPECT_EQ(bench.loader.GetDriveCount(), 0u);
  EXPECT_EQ(bench.library.CountCalls("GetDriveInfo"), 0);
  EXPECT_EQ(bench.loader.GetLastErrorText(), L"");
  // Letter 0 is the answer for a place without a drive.
  EXPECT_EQ(bench.loader.GetDriveLetter(0), 0);

  // The next enumeration that works brings every drive back.
  bench.library.enum_drives_result = 0;
  ASSERT_TRUE(bench.loader.RefreshRobotInfo());
  EXPECT_EQ(bench.loader.GetDriveCount(), 5u);
  EXPECT_EQ(bench.library.CountCalls("GetDriveInfo"), 5);
  EXPECT_EQ(bench.loader.GetDriveLetter(0), L'D');
  EXPECT_EQ(bench.loader.GetDriveLetter(4), L'H');
  // Four enumerations took place: refresh, re-init, the failed refresh and the last one. The calls
  // were cleared on the way, but this list is kept apart from them.
  EXPECT_THAT(bench.library.enum_drives_room, ElementsAre(10u, 10u, 10u, 10u));
}

TEST(RobotOperationsTest, NoHandleOrRecordAboveTheListedCountSurvives) {
  LoaderBench bench;
  bench.library.drives = DrivesFrom(L"DEFGH");
  ASSERT_TRUE(bench.loader.RefreshRobotInfo());
  // Shows that the later places were filled, so that finding them empty afterwards means
  // something.
  ASSERT_EQ(bench.loader.GetDriveLetter(3), L'G');
  ASSERT_NE(bench.loader.GetDriveRecord(3), DriveInfoRecord{});

  // Fewer drives now: what the earlier enumeration put in places 2 to 4 must not pass for a drive.
  bench.library.drives = DrivesFrom(L"DE");
  ASSERT_TRUE(bench.loader.RefreshRobotInfo());
  EXPECT_EQ(bench.loader.GetDriveCount(), 2u);
  EXPECT_EQ(bench.loader.GetDriveLetter(1), L'E');
  // Places 2 to 4 held F, G and H. Both the letter and the whole record have to be back to zero,
  // as these accessors answer for places past the count too.
  for (int i = 2; i < 5; ++i) {
    EXPECT_EQ(bench.loader.GetDriveLetter(i), 0) << i;
    EXPECT_EQ(bench.loader.GetDriveRecord(i), DriveInfoRecord{}) << i;
  }

  // A library that fills more places than the count it reports: the places above it are cleared.
  bench.library.drives = DrivesFrom(L"DEFGH");
  // The library writes five handles and reports two. Result 516 is used because a re-init keeps
  // the count with it.
  bench.library.listed_count_override = 2;
  bench.library.enum_drives_result = 516;
  ASSERT_TRUE(bench.loader.ReinitDrives());
  EXPECT_EQ(bench.loader.GetDriveCount(), 2u);
  EXPECT_EQ(bench.loader.GetDriveLetter(2), 0);
}

struct ReinitEnumCase {
  RobotLibResult enum_result;
  std::uint32_t expected_count;
};

// GoogleTest finds this by the type's namespace and prints a failing case with it instead of the
// struct's bytes.
void PrintTo(const ReinitEnumCase& c, std::ostream* os) {
  *os << "result " << c.enum_result << ", count " << c.expected_count;
}

class ReinitEnumerationTest : public ::testing::TestWithParam<ReinitEnumCase> {};

// A re-init succeeds whatever the enumeration returns; the result decides just how many drives
// remain. With three drives, 0 and 516 leave a count of 3, while 515 and 0x20000000 leave 0.
TEST_P(ReinitEnumerationTest, OnlyResult516KeepsTheLibrarysCount) {
  LoaderBench bench;
  bench.library.drives = DrivesFrom(L"DEF");
  bench.library.enum_drives_result = GetParam().enum_result;

  EXPECT_TRUE(bench.loader.ReinitDrives());

  EXPECT_EQ(bench.loader.GetDriveCount(), GetParam().expected_count);
  // One record is read for each drive kept, so an emptied table costs no further call. The
  // identity is not read again by a re-init.
  EXPECT_EQ(bench.library.CountCalls("GetDriveInfo"), static_cast<int>(GetParam().expected_count));
  EXPECT_EQ(bench.library.CountCalls("GetRobotInfo"), 0);
}

INSTANTIATE_TEST_SUITE_P(Results, ReinitEnumerationTest,
                         ::testing::Values(ReinitEnumCase{0, 3}, ReinitEnumCase{516, 3},
                                           ReinitEnumCase{515, 0}, ReinitEnumCase{0x20000000, 0}),
                         [](const auto& info) {
                           // Results are written in decimal, so 0x20000000 appears as
                           // Result536870912.
                           return "Result" + std::to_string(info.param.enum_result);
                         });

// The table has ten places. The library claims 12, and the count has to be cut to 10 before
// records are read, or the loop would run past the end. D at index 0 puts M at index 9, the last
// place.
TEST(RobotOperationsTest, MoreThanTenListedDrivesNeverReachPastTheTable) {
  LoaderBench bench;
  bench.library.drives = DrivesFrom(L"DEFGHIJKLMNO");  // 12 drives
  bench.library.listed_count_override = 12;

  ASSERT_TRUE(bench.loader.RefreshRobotInfo());
  EXPECT_EQ(bench.loader.GetDriveCount(), 10u);
  EXPECT_EQ(bench.library.CountCalls("GetDriveInfo"), 10);
  EXPECT_EQ(bench.loader.GetDriveLetter(9), L'M');

  // 516 goes through the re-init's handling of the count, which needs the same cut as the refresh.
  bench.library.enum_drives_result = 516;
  ASSERT_TRUE(bench.loader.ReinitDrives());
  EXPECT_EQ(bench.loader.GetDriveCount(), 10u);
  // Ten from the refresh and ten from the re-init, as the calls were not cleared between them.
  EXPECT_EQ(bench.library.CountCalls("GetDriveInfo"), 20);
  EXPECT_THAT(bench.library.enum_drives_room, ElementsAre(10u, 10u));
}

class DriveIndexOutsideTableTest : public ::testing::TestWithParam<int> {};

TEST_P(DriveIndexOutsideTableTest, FailsWithoutCallingTheLibrary) {
  LoaderBench bench;
  bench.library.drives = DrivesFrom(L"DE");
  ASSERT_TRUE(bench.loader.RefreshRobotInfo());
  // The refresh has to come off the record, because the last check wants no call at all.
  bench.library.calls.clear();
  const int index = GetParam();
  const std::wstring index_text = std::to_wstring(index);

  EXPECT_FALSE(bench.loader.OpenDriveTray(index));
  EXPECT_THAT(bench.loader.GetLastErrorText(), StartsWith(L"Open drive tray failed - "));
  EXPECT_THAT(bench.loader.GetLastErrorText(), HasSubstr(index_text));
  EXPECT_FALSE(bench.loader.CloseDriveTray(index));
  EXPECT_THAT(bench.loader.GetLastErrorText(), StartsWith(L"Close drive tray failed - "));
  EXPECT_FALSE(bench.loader.SetRoboticDrive(index, 0));
  EXPECT_THAT(bench.loader.GetLastErrorText(), StartsWith(L"Set Robotic Drive failed - "));
  EXPECT_THAT(bench.loader.GetLastErrorText(), HasSubstr(L"outside the drive table"));
  // Not even GetErrorString: the message about the index is the loader's own text.
  EXPECT_TRUE(bench.library.calls.empty());
}

// Just below the table, the first index past its ten places, and one far beyond.
INSTANTIATE_TEST_SUITE_P(Indexes, DriveIndexOutsideTableTest, ::testing::Values(-1, 10, 1000));

// The bound is the table's ten places, not the number of drives listed. Index 9 with a single
// drive is passed on with handle 0, the value of an empty place, and the result is then the
// library's answer.
TEST(RobotOperationsTest, IndexInsideTableButPastTheCountStillReachesTheLibrary) {
  LoaderBench bench;
  bench.library.drives = DrivesFrom(L"D");
  ASSERT_TRUE(bench.loader.RefreshRobotInfo());
  EXPECT_TRUE(bench.loader.OpenDriveTray(9));
  EXPECT_THAT(bench.library.LastCall("OpenCloseDrive")->args, ElementsAre(0u, kDriveTrayOpen));
}

// --- Model flag ----------------------------------------------------------------------------------

struct ModelNameCase {
  const wchar_t* name;
  bool se3;
};

void PrintTo(const ModelNameCase& c, std::ostream* os) {
  *os << ::testing::PrintToString(std::wstring(c.name)) << (c.se3 ? ", SE-3" : ", not SE-3");
}

class Se3FlagTest : public ::testing::TestWithParam<ModelNameCase> {};

// Both models' devices present: the flag shows in the device the refresh takes.
void AddDevicesOfBothModels(ScriptedUsbPrintBus& bus) {
  // The order matters: the 4200 device comes first and becomes port 0, the SE-3 device becomes
  // port 1. A lookup that ignored the model would settle on the first.
  bus.devices.push_back(ScriptedUsbPrintBus::Device{LoaderPath(L"0036", L"K4200"), {}, 0, false});
  bus.devices.push_back(ScriptedUsbPrintBus::Device{LoaderPath(L"0033", L"KSE3"), {}, 0, false});
}

// The flag cannot be read directly, so it is judged by the device attached: product 0033 when it
// is set, 0036 when it is not.
TEST_P(Se3FlagTest, SetByCapitalSeAnywhereInTheName) {
  LoaderBench bench;
  bench.library.model_name = GetParam().name;
  AddDevicesOfBothModels(bench.bus);
  ASSERT_TRUE(bench.loader.RefreshRobotInfo());
  ASSERT_NE(bench.loader.GetPort(), nullptr);
  EXPECT_EQ(bench.loader.GetPort()->Path(),
            GetParam().se3 ? LoaderPath(L"0033", L"KSE3") : LoaderPath(L"0036", L"K4200"))
      << bench.loader.GetModelName();
}

// Both letters have to be capitals: "se-3" and "Se3" do not count. Nothing else of the name
// matters, so "SE" alone is enough and it may stand at the end, as in "Kestova 3-SE". An empty
// name leaves the flag unset.
INSTANTIATE_TEST_SUITE_P(
    Names, Se3FlagTest,
    ::testing::Values(ModelNameCase{L"Kestova 4200 Series", false},
                      ModelNameCase{L"Kestova se-3", false}, ModelNameCase{L"Kestova Se3", false},
                      ModelNameCase{L"Kestova SE-3", true}, ModelNameCase{L"SE", true},
                      ModelNameCase{L"Kestova 3-SE", true}, ModelNameCase{L"", false}));

// The flag lasts for the life of the loader object, while the name follows the latest refresh.
// After the second refresh the name says 4200 and the port is still the SE-3's.
TEST(RobotOperationsTest, Se3FlagIsNeverCleared) {
  LoaderBench bench;
  AddDevicesOfBothModels(bench.bus);
  bench.library.model_name = L"Kestova SE-3";
  ASSERT_TRUE(bench.loader.RefreshRobotInfo());
  bench.library.model_name = L"Kestova 4200 Series";
  ASSERT_TRUE(bench.loader.RefreshRobotInfo());
  // A cleared flag would take the free 4200-series device at the second lookup.
  ASSERT_NE(bench.loader.GetPort(), nullptr);
  EXPECT_EQ(bench.loader.GetPort()->Path(), LoaderPath(L"0033", L"KSE3"));
  // Port 0 is the 4200 device, so it was neither taken nor held for a while and kept.
  EXPECT_FALSE(bench.ports.IsInUse(0));
  EXPECT_EQ(bench.loader.GetModelName(), L"Kestova 4200 Series");
}

// --- The port lookup at the end of a refresh -----------------------------------------------------

TEST(RobotOperationsTest, RefreshEndsByAttachingTheLoadersPort) {
  LoaderBench bench;
  bench.bus.devices = {
      {L"\\\\?\\usb#vid_0f25&pid_0036#K4200#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}", std::nullopt}};
  // A failed identity read ends the refresh early, so no device may be opened and no port
  // attached: without the model's name the loader cannot tell which device is its own.
  bench.library.robot_info_result = 5;
  ASSERT_FALSE(bench.loader.RefreshRobotInfo());
  EXPECT_EQ(bench.loader.GetPort(), nullptr);
  EXPECT_EQ(bench.bus.open_count, 0);

  bench.library.robot_info_result = 0;
  ASSERT_TRUE(bench.loader.RefreshRobotInfo());
  ASSERT_NE(bench.loader.GetPort(), nullptr);
  EXPECT_THAT(bench.loader.GetPort()->Path(), HasSubstr(L"pid_0036"));
}

TEST(RobotOperationsTest, RefreshTakesThePortOfTheReportedModel) {
  struct Case {
    std::wstring model_name;
    unsigned port_index;
  };
  for (const Case& c : {Case{L"Kestova SE-3", 1}, Case{L"Kestova 4200 Series", 0}}) {
    SCOPED_TRACE(c.model_name);
    LoaderBench bench;
    bench.library.model_name = c.model_name;
    bench.bus.devices.push_back(
        ScriptedUsbPrintBus::Device{LoaderPath(L"0036", L"K4200"), {}, 0, false});
    bench.bus.devices.push_back(
        ScriptedUsbPrintBus::Device{LoaderPath(L"0033", L"KSE3"), {}, 0, false});

    ASSERT_TRUE(bench.loader.RefreshRobotInfo());

    // The loader hands out the list's own port object, so the pointers have to be equal.
    EXPECT_EQ(bench.loader.GetPort(), bench.ports.At(c.port_index));
    EXPECT_TRUE(bench.ports.IsInUse(c.port_index));
    // With two ports, 1 minus the index is the other one, which has to stay free for another
    // loader.
    EXPECT_FALSE(bench.ports.IsInUse(1 - c.port_index));
    // Being in use is a mark in the list and not an open handle; the lookup closes what it opened.
    EXPECT_EQ(bench.bus.OpenHandleCount(), 0);
  }
}

// --- Pauses and the busy poll --------------------------------------------------------------------

struct PauseCase {
  const char* name;
  std::function<void(FakeRobotLibrary&)> arrange;
  std::function<bool(KestovaLoader&)> act;
  // Every pause of the operation in order, in milliseconds; an empty list means that it must not
  // pause at all.
  std::vector<int> pauses_ms;
};

void PrintTo(const PauseCase& c, std::ostream* os) { *os << c.name; }

class OperationPausesTest : public ::testing::TestWithParam<PauseCase> {};

// The result of the operation is left aside because several cases fail on purpose. The recorded
// pauses have to match in length, number and order.
TEST_P(OperationPausesTest, PausesOnTheVirtualClock) {
  LoaderBench bench;
  bench.library.drives = DrivesFrom(L"DE");
  GetParam().arrange(bench.library);
  GetParam().act(bench.loader);
  std::vector<milliseconds> expected;
  for (int ms : GetParam().pauses_ms) expected.push_back(milliseconds{ms});
  EXPECT_THAT(bench.pauses.Recorded(), ElementsAreArray(expected));
}

// An operation makes its opening pause, 1000 ms for a re-init and 15000 ms for align and clean,
// then 500 ms after each busy answer. Busy, busy, ready in a re-init therefore gives 1000, 500,
// 500. The opening pause is made even when the action is refused, and refresh, tray and robotic
// drive calls do not pause.
INSTANTIATE_TEST_SUITE_P(
    Operations, OperationPausesTest,
    ::testing::Values(PauseCase{"ReinitBusyTwice",
                                [](FakeRobotLibrary& l) {
                                  l.status_script = {Busy(), Busy(), Ready()};
                                },
                                [](KestovaLoader& k) { return k.ReinitDrives(); },
                                {1000, 500, 500}},
                      PauseCase{"ReinitActionFails",
                                [](FakeRobotLibrary& l) { l.system_action_result = 9; },
                                [](KestovaLoader& k) { return k.ReinitDrives(); },
                                {1000}},
                      PauseCase{"AlignBusyOnce",
                                [](FakeRobotLibrary& l) {
                                  l.status_script = {Busy(), Ready()};
                                },
                                [](KestovaLoader& k) { return k.AlignPrinthead(); },
                                {15000, 500}},
                      PauseCase{"CleanActionFails",
                                [](FakeRobotLibrary& l) { l.system_action_result = 9; },
                                [](KestovaLoader& k) { return k.CleanPrinthead(); },
                                {15000}},
                      PauseCase{"CleanFailsWhileBusy",
                                [](FakeRobotLibrary& l) {
                                  // The failing answer ends the polling at once, so it adds no
                                  // third pause of 500 ms.
                                  l.status_script = {Busy(), Busy(), {0, 3, 1}};
                                },
                                [](KestovaLoader& k) { return k.CleanPrinthead(); },
                                {15000, 500, 500}},
                      PauseCase{"RefreshAndTrays",
                                [](FakeRobotLibrary&) {},
                                [](KestovaLoader& k) {
                                  return k.RefreshRobotInfo() && k.OpenDriveTray(0) &&
                                         k.CloseDriveTray(0) && k.SetRoboticDrive(0, 0);
                                },
                                {}}),
    [](const ::testing::TestParamInfo<PauseCase>& info) { return std::string(info.param.name); });

// A robot that reports busy: `busy_polls` busy answers, then ready.
void ScriptBusyPolls(FakeRobotLibrary& library, int busy_polls) {
  // Replaces any earlier script, so the robot is ready at read number busy_polls + 1.
  library.status_script.assign(static_cast<std::size_t>(busy_polls), Busy());
  library.status_script.push_back(Ready());
}

// The last moment that still succeeds: 1200 busy answers at 500 ms make exactly 600 seconds, and
// read 1201 finds the robot ready.
TEST(BusyPollTest, ReadyWithinTenMinutesOfPollingSucceeds) {
  LoaderBench bench;
  ScriptBusyPolls(bench.library, 1200);
  EXPECT_TRUE(bench.loader.WaitWhileBusy());
  EXPECT_EQ(bench.pauses.CountOf(milliseconds{500}), 1200u);
  EXPECT_EQ(bench.library.CountCalls("GetErrorString"), 0);
}

// One busy answer more than the limit allows. Reads come before pauses, so 1201 reads have 1200
// pauses between them, and the total is the re-init's opening second plus 600 seconds.
TEST(BusyPollTest, StillBusyAfterTenMinutesGivesUpWithATimeout) {
  LoaderBench bench;
  ScriptBusyPolls(bench.library, 1201);
  // A trap: if the time-out went through the library's lookup, this text would turn up in the
  // message.
  bench.library.error_texts[1460] = L"unexpected library text";

  EXPECT_FALSE(bench.loader.ReinitDrives());

  // The bound's own text, never the library's text for the time-out code.
  EXPECT_EQ(bench.library.CountCalls("GetErrorString"), 0);
  EXPECT_EQ(bench.pauses.TotalPaused(), milliseconds{1000} + std::chrono::minutes{10});
  EXPECT_EQ(bench.library.CountCalls("GetRobotStatus"), 1201);
  const std::wstring& text = bench.loader.GetLastErrorText();
  EXPECT_THAT(text, StartsWith(L"Failed to re-init drives - "));
  EXPECT_THAT(text, HasSubstr(L"still busy"));
  // A robot that is still busy is not asked for its drives, so the table stays as it was.
  EXPECT_EQ(bench.library.CountCalls("EnumDrives"), 0);
}

TEST(BusyPollTest, BoundCountsTimeSpentInsideTheStatusReadToo) {
  // A clock that moves while the library answers (as the virtual loader's does) ends the wait
  // after ten minutes of clock time, not after a fixed number of polls.
  class SlowStatusLibrary : public FakeRobotLibrary {
   public:
    explicit SlowStatusLibrary(Pauses& pauses) : pauses_(pauses) {}
    RobotLibResult GetRobotStatus(RobotLibHandle robot, std::uint32_t* status) override {
      // The clock moves before the answer goes back, so a read costs ten seconds. With the pause
      // of 500 ms a round takes 10.5 seconds, and ten minutes are used up after about 58 rounds.
      pauses_.Elapse(std::chrono::seconds{10});
      return FakeRobotLibrary::GetRobotStatus(robot, status);
    }

   private:
    Pauses& pauses_;
  };
  // Put together by hand instead of using LoaderBench, so that the loader gets the slow library.
  // The order counts: the clock comes first because library and bus refer to it, and the loader
  // comes last so that it is destroyed before what it points to.
  VirtualPauses pauses;
  SlowStatusLibrary library(pauses);
  // The test relies on the last scripted answer being given again, so one entry keeps the robot
  // busy for good.
  library.status_script = {Busy()};
  ScriptedUsbPrintBus bus(pauses);
  LoaderPortList ports;
  KestovaLoader loader(LoaderBench::kRobot, LoaderSeams{&library, &pauses, &bus, &ports},
                       MakeInertCommands<InertCommands>);

  EXPECT_FALSE(loader.AlignPrinthead());

  EXPECT_THAT(loader.GetLastErrorText(), StartsWith(L"Align printhead operation failed - "));
  EXPECT_EQ(library.CountCalls("GetErrorString"), 0);
  // Far below the 1201 reads of a wait bounded by the number of polls.
  EXPECT_LT(library.CountCalls("GetRobotStatus"), 100);
  // The ten minutes start after the opening pause of 15 seconds, so the two add up.
  EXPECT_GE(pauses.Now(), milliseconds{15000} + std::chrono::minutes{10});
}

}  // namespace
}  // namespace kestova::testing
