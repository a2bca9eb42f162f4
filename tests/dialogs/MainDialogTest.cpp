/*
 * Tests the main window from start-up to closing. MainDialog is built on a rig's seams and a fake
 * prompter, Initialize() has to succeed before a view is opened on it, and every command is then a
 * click in that view. FakeRig lets a test set single results of the robot library, while
 * VirtualRig supplies a virtual loader on which a firmware update can go through. Callbacks on the
 * prompter and the view's child runner execute test code in the middle of a command, which is how
 * retries, nested clicks and child dialogs are staged.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "dialogs/CalibratePositionsDialog.h"
#include "dialogs/DriveConfigDialog.h"
#include "dialogs/FirmwareFolder.h"
#include "dialogs/MainDialog.h"
#include "fixtures/FakePrompter.h"
#include "fixtures/FakeView.h"
#include "fixtures/FirmwareFile.h"
#include "fixtures/MainWindowIds.h"
#include "fixtures/ProgressRecorder.h"
#include "fixtures/TempDirectory.h"
#include "fixtures/WindowRigs.h"
#include "platform/RegistryKey.h"
#include "usb/SystemUsbPrintBus.h"

namespace kestova::testing {
namespace {

constexpr RobotLibResult kLibraryFault = 0x20000005;
constexpr wchar_t kFaultText[] = L"The robot does not answer";
constexpr wchar_t kFirmwareFolderKey[] =
    L"Software\\Local AppWizard-Generated Applications\\Kestova Utilities\\Recent File List";

using Answer = Prompter::Answer;
using Buttons = Prompter::Buttons;
using Icon = Prompter::Icon;

// The folder as the firmware command remembers it: with its separator at the end.
std::wstring WithSeparator(const std::filesystem::path& folder) {
  return folder.wstring() + FolderSeparator();
}

class MainDialogTest : public ::testing::Test {
 protected:
  // Failures on rig_ then end in " - The robot does not answer". A test that builds a rig of its
  // own has to register the text again if it expects it.
  MainDialogTest() { rig_.library.error_texts[kLibraryFault] = kFaultText; }

  // The window after a successful start-up, opened.
  std::unique_ptr<FakeView> Start(MainDialog& window) {
    EXPECT_TRUE(window.Initialize());
    // The view is built on the caller's window, so the window must be declared first and outlive
    // it.
    auto view = std::make_unique<FakeView>(window);
    view->Open();
    return view;
  }

  // Tests that loop over cases make a new rig for each one, so that CountCalls starts from zero
  // and a fault set for one case does not reach the next.
  FakeRig rig_;
  FakePrompter prompter_;
};

TEST_F(MainDialogTest, StartUpShowsIdentityAndStartsTheLibrary) {
  rig_.library.model_name = L"Kestova 4200 Series";
  rig_.library.firmware_version = L"2.31";
  MainDialog window(rig_.Seams(), prompter_);
  auto view = Start(window);
  EXPECT_EQ(view->Text(kIdText), L"Kestova 4200 Series - 2.31");
  EXPECT_TRUE(prompter_.messages.empty());
  // Once only: a second Initialize call would mean that the library was started again during the
  // same start-up.
  EXPECT_EQ(rig_.library.CountCalls("Initialize"), 1);
  EXPECT_EQ(rig_.library.debug_log_path,
            L"C:\\ProgramData\\Tolvex\\Pressolin\\Logs\\Kestova.dbg.txt");
  EXPECT_EQ(rig_.library.trace_log_path,
            L"C:\\ProgramData\\Tolvex\\Pressolin\\Logs\\Kestova.trace.txt");
  EXPECT_EQ(rig_.library.LastCall("SetupDebugging")->args.at(0), 5u);
  EXPECT_EQ(std::wstring(window.Template().caption), L"Kestova Utilities");
  EXPECT_EQ(window.Template().frame, WindowFrame::kSizing);
}

TEST_F(MainDialogTest, EmptyIdentityShowsOnlyTheSeparator) {
  rig_.library.model_name.clear();
  rig_.library.firmware_version.clear();
  MainDialog window(rig_.Seams(), prompter_);
  // The separator is not dropped when both parts are empty, so the text is never blank.
  EXPECT_EQ(Start(window)->Text(kIdText), L" - ");
}

TEST_F(MainDialogTest, ModelNameChoosesTheModel) {
  const struct {
    const wchar_t* model_name;
    bool single_bin;
  } cases[] = {
      {L"Kestova SE-3", true}, {L"Kestova LoaderSE", true}, {L"Kestova 4200 Series", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.single_bin);
    FakeRig rig;
    rig.library.model_name = c.model_name;
    MainDialog window(rig.Seams(), prompter_);
    // An ASSERT, because loader() is null after a failed start-up and the next line dereferences
    // it.
    ASSERT_TRUE(window.Initialize());
    EXPECT_EQ(window.loader()->IsSingleBinModel(), c.single_bin);
  }
}

// Each failing detection asks again with its own text until the operator gives up.
TEST_F(MainDialogTest, DetectionFailuresAskRetryUntilCancel) {
  const struct {
    const char* name;
    // A plain function pointer is enough: the lambdas capture nothing and are handed the library
    // of the case's own rig.
    void (*fault)(FakeRobotLibrary&);
    const wchar_t* text;
  } cases[] = {
      // The library's own failure, with its text: not told as a missing loader.
      {"enumeration fails", [](FakeRobotLibrary& l) { l.enum_robots_result = kLibraryFault; },
       L"Failed to find any robots - The robot does not answer"},
      {"no robot listed", [](FakeRobotLibrary& l) { l.robots.clear(); },
       L"Failed to find any robots"},
      {"two robots",
       [](FakeRobotLibrary& l) {
         l.robots = {0x1001, 0x1002};
       },
       L"Multiple loaders detected. Only one at a time is allowed"},
      {"unreadable robot", [](FakeRobotLibrary& l) { l.robot_info_result = kLibraryFault; },
       L"Failed to get robot information - The robot does not answer"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeRig rig;
    rig.library.error_texts[kLibraryFault] = kFaultText;
    c.fault(rig.library);
    FakePrompter prompter;
    // Two retries and a cancel make three rounds. Each round enumerates once and shows one
    // message, hence the 3 in both counts below.
    prompter.answers = {Answer::kRetry, Answer::kRetry, Answer::kCancel};
    MainDialog window(rig.Seams(), prompter);
    EXPECT_FALSE(window.Initialize());
    ASSERT_EQ(prompter.messages.size(), 3u);
    for (const auto& message : prompter.messages) {
      EXPECT_EQ(message.caption, L"Kestova Utilities");
      EXPECT_EQ(message.text, c.text);
      EXPECT_EQ(message.buttons, Buttons::kRetryCancel);
      // The start-up questions carry no icon, unlike the warnings that the commands show.
      EXPECT_EQ(message.icon, Icon::kNone);
    }
    EXPECT_EQ(rig.library.CountCalls("EnumRobots"), 3);
    EXPECT_EQ(window.loader(), nullptr);
    // Cancel ends the library too, as Exit does.
    EXPECT_EQ(rig.library.CountCalls("Destroy"), 1);
  }
}

TEST_F(MainDialogTest, RetryAfterDetectionFailureFindsTheLoader) {
  rig_.library.robots = {0x1001, 0x1002};
  prompter_.answers = {Answer::kRetry};
  // Runs while the message is up, before the retry begins, so the second enumeration already finds
  // a single robot.
  prompter_.on_message = [this](const FakePrompter::Message&) {
    rig_.library.robots = {0x1001};  // the operator detached one loader
  };
  MainDialog window(rig_.Seams(), prompter_);
  EXPECT_TRUE(window.Initialize());
  EXPECT_NE(window.loader(), nullptr);
  // The library must stay up after a retry that succeeds; it is ended only when the operator gives
  // up or the window closes.
  EXPECT_EQ(rig_.library.CountCalls("Destroy"), 0);
}

// A failed refresh repeats only the refresh, on the same loader object.
TEST_F(MainDialogTest, RetryAfterFailedRefreshRepeatsOnlyTheRefresh) {
  rig_.library.drives = {FakeRig::Drive(L'E', L"Recorder A")};
  rig_.library.drives[0].info_result = kLibraryFault;
  prompter_.answers = {Answer::kRetry, Answer::kRetry};
  int shown = 0;
  prompter_.on_message = [&](const FakePrompter::Message&) {
    // The first refresh fails with message 1 and the second with message 2, during which the fault
    // is lifted. The third succeeds, which gives two texts and three refreshes.
    if (++shown == 2) rig_.library.drives[0].info_result = 0;
  };
  MainDialog window(rig_.Seams(), prompter_);
  EXPECT_TRUE(window.Initialize());
  EXPECT_EQ(
      prompter_.Texts(),
      std::vector<std::wstring>(2, L"Failed to get drive information - The robot does not answer"));
  // Still one enumeration after two retries, so detection was not repeated.
  EXPECT_EQ(rig_.library.CountCalls("EnumRobots"), 1);
  EXPECT_EQ(rig_.library.CountCalls("GetRobotInfo"), 1 + 3);  // detection, three refreshes
  // The three passes over one drive must not add up: the count is 1, not 3.
  EXPECT_EQ(window.loader()->GetDriveCount(), 1u);
}

TEST_F(MainDialogTest, CancelAfterFailedRefreshEndsTheWindow) {
  rig_.library.drives = {FakeRig::Drive(L'E', L"Recorder A")};
  rig_.library.drives[0].info_result = kLibraryFault;
  // No answer is queued, and the prompter then does not answer Retry, so start-up ends after one
  // message.
  MainDialog window(rig_.Seams(), prompter_);
  EXPECT_FALSE(window.Initialize());
  EXPECT_EQ(prompter_.messages.size(), 1u);
  EXPECT_EQ(rig_.library.CountCalls("Destroy"), 1);
}

TEST_F(MainDialogTest, ExitAndCloseBoxEndTheLibraryAndTheWindow) {
  for (bool exit_button : {true, false}) {
    FakeRig rig;
    MainDialog window(rig.Seams(), prompter_);
    auto view = Start(window);
    if (exit_button) {
      EXPECT_TRUE(view->Click(kExit));
    } else {
      view->RequestClose();
    }
    // Both ways out close with the same result, so a caller cannot tell Exit from the close box.
    EXPECT_EQ(view->close_result(), kCancelCommandId);
    // Counted while the window object still exists, so the call comes from closing and not from
    // the destructor.
    EXPECT_EQ(rig.library.CountCalls("Destroy"), 1);
  }
}

TEST_F(MainDialogTest, PrintheadCommandsPromptThenReportFailure) {
  const struct {
    int button;
    unsigned action;
    const wchar_t* failure;
  } cases[] = {
      {kAlignPrinthead, 1u, L"Align printhead operation failed - The robot does not answer"},
      {kCleanPrinthead, 512u, L"Clean printhead operation failed - The robot does not answer"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button);
    FakeRig rig;
    rig.library.error_texts[kLibraryFault] = kFaultText;
    FakePrompter prompter;
    MainDialog window(rig.Seams(), prompter);
    ASSERT_TRUE(window.Initialize());
    FakeView view(window);
    view.Open();
    // Set only after start-up, so the failure belongs to the click alone.
    rig.library.system_action_result = kLibraryFault;
    // The prompt before the action and the wait around it are the steps' (tests/steps).
    view.Click(c.button);
    EXPECT_EQ(rig.library.LastCall("SystemAction")->args.at(1), c.action);
    // Message 0 is the prompt before the action and message 1 the failure after it; the checks
    // below rely on this order.
    ASSERT_EQ(prompter.messages.size(), 2u);
    EXPECT_EQ(prompter.messages[1].text, c.failure);
    for (const auto& message : prompter.messages) {
      EXPECT_EQ(message.caption, L"Kestova Utilities");
      EXPECT_EQ(message.icon, Icon::kWarning);
    }
    EXPECT_EQ(prompter.messages[0].buttons, Buttons::kOkCancel);
    EXPECT_EQ(prompter.messages[1].buttons, Buttons::kOk);
    // The wait must also be ended when the action fails, or the wait cursor would stay on.
    EXPECT_EQ(prompter.wait_depth, 0);
  }
}

// Cancel at the prompt of Align, Clean and Calibrate Disc Height: nothing reaches the robot
// library or the loader, no failure is shown, and the window is ready for the next command.
TEST_F(MainDialogTest, CancelAtACommandsPromptMovesNothing) {
  for (int button : {kAlignPrinthead, kCleanPrinthead, kCalibrateDiscHeight}) {
    SCOPED_TRACE(button);
    VirtualRig rig(k4200Model);
    FakePrompter prompter;
    MainDialog window(rig.Seams(), prompter);
    ASSERT_TRUE(window.Initialize());
    FakeView view(window);
    view.Open();
    // Start-up itself talks to the loader, so both counts are compared with their values at this
    // point and not with zero.
    const std::size_t frames = rig.FrameCount();
    // The virtual loader's trace holds every robot-library call and USB transfer it served.
    const std::size_t library_calls = rig.loader.Trace().size();
    // Only one Cancel is queued: it answers the first click, and the second click finds no answer
    // waiting.
    prompter.answers = {Prompter::Answer::kCancel};
    ASSERT_TRUE(view.Click(button));
    EXPECT_EQ(prompter.messages.size(), 1u);
    EXPECT_EQ(rig.FrameCount(), frames);
    EXPECT_EQ(rig.loader.Trace().size(), library_calls);
    EXPECT_FALSE(window.IsBusy());
    EXPECT_FALSE(view.closed());
    // The same button now goes through. The growing trace shows that the unchanged one above was
    // due to the cancel and not to a button that does nothing.
    ASSERT_TRUE(view.Click(button));
    EXPECT_GT(rig.loader.Trace().size(), library_calls);
  }
}

TEST_F(MainDialogTest, PrintheadCommandSucceedsSilently) {
  MainDialog window(rig_.Seams(), prompter_);
  auto view = Start(window);
  // With no answer queued the prompter lets an OK/Cancel prompt go on, whereas the Retry/Cancel
  // question of start-up gives up.
  view->Click(kAlignPrinthead);
  // The single message is the prompt; success adds none of its own.
  EXPECT_EQ(prompter_.messages.size(), 1u);
  EXPECT_EQ(rig_.library.CountCalls("SystemAction"), 1);
}

// A close request or Exit while a command runs would destroy the loader under it; a second
// command would run inside the first.
TEST_F(MainDialogTest, CloseExitAndCommandsWhileACommandRunsAreIgnored) {
  MainDialog window(rig_.Seams(), prompter_);
  auto view = Start(window);
  bool busy_during_command = false;
  // Runs inside the prompt of Align, so the close request and both clicks arrive while that
  // command is still on the stack.
  prompter_.on_message = [&](const FakePrompter::Message&) {
    busy_during_command = window.IsBusy();
    view->RequestClose();
    view->Click(kExit);
    view->Click(kCleanPrinthead);
  };
  view->Click(kAlignPrinthead);
  EXPECT_TRUE(busy_during_command);
  EXPECT_FALSE(window.IsBusy());
  EXPECT_FALSE(view->closed());
  EXPECT_EQ(rig_.library.CountCalls("Destroy"), 0);
  // Only Align's action is counted. Had Clean been accepted, there would be a second action and a
  // second prompt.
  EXPECT_EQ(rig_.library.CountCalls("SystemAction"), 1);
  EXPECT_EQ(prompter_.messages.size(), 1u);
  // Without the callback the next close request comes from outside any command. It must work,
  // which shows that the busy state was lifted and that the refused request left nothing behind.
  prompter_.on_message = nullptr;
  view->RequestClose();
  EXPECT_TRUE(view->closed());
}

// The prompt, which follows the model, is the steps' (tests/steps).
TEST_F(MainDialogTest, DiscHeightFailureTellsTheLinksOwnReason) {
  // The prompt depends on the model, but the reason given for the failure must be the same for
  // both.
  for (const wchar_t* model_name : {L"Kestova SE-3", L"Kestova 4200 Series"}) {
    FakeRig rig;
    rig.library.model_name = model_name;
    // No loader port: the calibration fails, and the link's own text says why rather than the
    // library's text for an unreadable loader.
    rig.library.error_texts[527] = L"Loader not found";
    FakePrompter prompter;
    MainDialog window(rig.Seams(), prompter);
    ASSERT_TRUE(window.Initialize());
    FakeView view(window);
    view.Open();
    view.Click(kCalibrateDiscHeight);
    ASSERT_EQ(prompter.messages.size(), 2u);
    EXPECT_EQ(prompter.messages[1].text,
              L"The USB port is not established - " + NoLoaderDeviceAdvice());
    EXPECT_EQ(prompter.messages[1].icon, Icon::kWarning);
  }
}

TEST_F(MainDialogTest, ConfigureDrivesReportsAFailedReinit) {
  MainDialog window(rig_.Seams(), prompter_);
  auto view = Start(window);
  rig_.library.system_action_result = kLibraryFault;
  // Start-up has already read the robot information, so only the difference from this count says
  // whether a refresh ran.
  const int infos_before = rig_.library.CountCalls("GetRobotInfo");
  view->Click(kConfigureDrives);
  // The re-init comes first. When it fails, neither the dialog nor the refresh after it follows.
  EXPECT_TRUE(view->children().empty());
  EXPECT_EQ(prompter_.Texts(),
            std::vector<std::wstring>{L"Failed to re-init drives - The robot does not answer"});
  EXPECT_EQ(prompter_.messages[0].icon, Icon::kWarning);
  EXPECT_EQ(rig_.library.CountCalls("GetRobotInfo"), infos_before);
}

TEST_F(MainDialogTest, ConfigureDrivesRunsTheDialogThenRefreshes) {
  IsolatedRegistry registry;
  rig_.library.drives = {FakeRig::Drive(L'e', L"Recorder A")};
  MainDialog window(rig_.Seams(), prompter_);
  auto view = Start(window);
  // Both flags start at the opposite of what is expected, so the test also fails if the child
  // runner is never called.
  bool wait_cursor_in_dialog = true;
  bool main_busy_in_dialog = false;
  // Stands in for the operator while the child dialog is open; the main command goes on only after
  // it returns.
  view->SetChildRunner([&](FakeView& child, WindowLogic& logic) {
    // The wait for the re-init has to be over before the dialog opens, or the operator would work
    // under a wait cursor.
    wait_cursor_in_dialog = prompter_.wait_depth > 0;
    main_busy_in_dialog = window.IsBusy();
    EXPECT_NE(dynamic_cast<DriveConfigDialog*>(&logic), nullptr);
    EXPECT_EQ(child.Text(1005), L"E: Recorder A");
    // Id 2 is Cancel, so the refresh counted below takes place even when the dialog has assigned
    // nothing.
    child.Click(2);
  });
  const int infos_before = rig_.library.CountCalls("GetRobotInfo");
  view->Click(kConfigureDrives);
  EXPECT_EQ(view->children(), std::vector<std::wstring>{L"Kestova Drive Configurator"});
  EXPECT_FALSE(wait_cursor_in_dialog);
  EXPECT_TRUE(main_busy_in_dialog);
  EXPECT_EQ(rig_.library.LastCall("SystemAction")->args.at(1), 8u);
  // Exactly one refresh follows the dialog.
  EXPECT_EQ(rig_.library.CountCalls("GetRobotInfo"), infos_before + 1);
  EXPECT_TRUE(prompter_.messages.empty());
}

TEST_F(MainDialogTest, CalibratePickerPositionsRunsTheOffsetsDialog) {
  MainDialog window(rig_.Seams(), prompter_);
  auto view = Start(window);
  view->SetChildRunner([&](FakeView& child, WindowLogic& logic) {
    EXPECT_NE(dynamic_cast<CalibratePositionsDialog*>(&logic), nullptr);
    child.RequestClose();
  });
  view->Click(kCalibratePickerPositions);
  EXPECT_EQ(view->children(), std::vector<std::wstring>{L"Set Position Offsets"});
  // The close request went to the child dialog and must not reach the main window.
  EXPECT_FALSE(view->closed());
}

// The folder is written before the update runs, so a failed update still remembers it.
TEST_F(MainDialogTest, FirmwareFolderIsRememberedEvenWhenTheUpdateFails) {
  if (!IsolatedRegistry::Isolated()) GTEST_SKIP() << "needs a registry of its own";
  // A registry of its own holds no remembered folder, which is why the first request starts in
  // DefaultFirmwareFolder().
  IsolatedRegistry registry;
  testing_support::TempDirectory firmware_dir;
  // The folder exists but the file does not, so the update fails on opening the file, after the
  // folder has been stored.
  prompter_.files = {(firmware_dir.path() / "missing.fzp").wstring()};
  MainDialog window(rig_.Seams(), prompter_);
  auto view = Start(window);
  const std::wstring id_before = view->Text(kIdText);
  view->Click(kUpdateFirmware);
  ASSERT_EQ(prompter_.file_requests.size(), 1u);
  const auto& request = prompter_.file_requests[0];
  EXPECT_EQ(request.title, L"Select firmware file to send to Kestova");
  EXPECT_EQ(request.filter, L"*.fzp");
  EXPECT_EQ(request.start_folder, DefaultFirmwareFolder());
  ASSERT_EQ(prompter_.messages.size(), 1u);
  EXPECT_TRUE(
      prompter_.messages[0].text.starts_with(L"Failed to open firmware file for reading - "));
  EXPECT_EQ(prompter_.messages[0].icon, Icon::kWarning);
  // A failed update leaves the identity text as it was.
  EXPECT_EQ(view->Text(kIdText), id_before);

  // The second click is made for its start folder: the remembered one now takes the place of the
  // default.
  view->Click(kUpdateFirmware);
  ASSERT_EQ(prompter_.file_requests.size(), 2u);
  EXPECT_EQ(prompter_.file_requests[1].start_folder, WithSeparator(firmware_dir.path()));
  // Also read straight from the registry, because the request alone could be served from a value
  // held in the window.
  RegistryKey key(RegistryRoot::kCurrentUser, kFirmwareFolderKey, RegistryKey::KeyModeRead);
  EXPECT_EQ(key.ReadString(L"Last Firmware Dir"), WithSeparator(firmware_dir.path()));
}

// On the virtual loader the update goes through; the window shows the new version.
TEST_F(MainDialogTest, FirmwareUpdateReportsTheNewVersion) {
  IsolatedRegistry registry;
  testing_support::TempDirectory firmware_dir;
  // The file begins with a version line, followed by 2048 filler bytes. The 4.30 from that line is
  // what the message and the identity text must show.
  const std::filesystem::path path =
      WriteFirmwareFile(firmware_dir.path(), "K4200.fzp",
                        "KESTOVA-FIRMWARE-VERSION: 4.30\n" + std::string(2048, '\x5A'));
  VirtualRig rig(k4200Model);
  prompter_.files = {path.wstring()};
  MainDialog window(rig.Seams(), prompter_);
  auto view = Start(window);
  view->Click(kUpdateFirmware);
  EXPECT_EQ(prompter_.Texts(), std::vector<std::wstring>{L"Updated to firmware version 4.30"});
  ASSERT_EQ(prompter_.messages.size(), 1u);
  // Success is shown with the same warning icon as a failure; only the text differs.
  EXPECT_EQ(prompter_.messages[0].icon, Icon::kWarning);
  EXPECT_EQ(prompter_.messages[0].caption, L"Kestova Utilities");
  // The window picks up the new version without being restarted.
  EXPECT_EQ(view->Text(kIdText), window.loader()->GetModelName() + L" - 4.30");
  // No wait cursor here: the window simply does not answer until the update returns.
  EXPECT_EQ(prompter_.waits_started, 0);
}

// What the windows show of a command: its name from the start; a wait longer than a second with
// its length (15 s after starting an alignment, 30 s for the loader's restart after firmware); the
// status polls after it as busy, because their end is not known; nothing once it has ended.
TEST_F(MainDialogTest, CommandsShowTheirLongWaitsByNameAndTheirPollsAsBusy) {
  // The recorder and the progress object are declared outside the block because both halves of the
  // test use them.
  ProgressRecorder recorder;
  CommandProgress progress(&recorder);
  prompter_.SetProgress(&progress);
  {
    // Wraps the rig's pauses and tells the listener about each wait. It is declared before the
    // window, which holds a pointer to it through the seams.
    ListenedPauses pauses(rig_.pauses);
    pauses.SetListener(&progress);
    LoaderSeams seams = rig_.Seams();
    // The window has to be built from this changed copy; with the rig's own seams the waits would
    // not reach the listener.
    seams.pauses = &pauses;
    // Two busy states come before ready, yet the list below holds one busy entry after the 15000
    // ms wait and not one per poll.
    rig_.library.status_script = {
        {0, kRobotStateBusy, 0}, {0, kRobotStateBusy, 0}, {0, kRobotStateReady, 0}};
    MainDialog window(seams, prompter_);
    auto view = Start(window);
    view->Click(kAlignPrinthead);
    EXPECT_EQ(recorder.shown, (std::vector<std::wstring>{L"busy Aligning printhead",
                                                         L"wait Aligning printhead 15000 ms",
                                                         L"busy Aligning printhead", L"hide"}));
  }

  IsolatedRegistry registry;
  testing_support::TempDirectory firmware_dir;
  const std::filesystem::path path =
      WriteFirmwareFile(firmware_dir.path(), "K4200.fzp",
                        "KESTOVA-FIRMWARE-VERSION: 4.30\n" + std::string(2048, '\x5A'));
  VirtualRig rig(k4200Model);
  ListenedPauses pauses(rig.pauses);
  pauses.SetListener(&progress);
  LoaderSeams seams = rig.Seams();
  seams.pauses = &pauses;
  prompter_.files = {path.wstring()};
  MainDialog window(seams, prompter_);
  auto view = Start(window);
  // Drops the entries of the alignment, so that front() is the first thing shown for the firmware
  // update.
  recorder.shown.clear();
  view->Click(kUpdateFirmware);
  // Only the first entry, the last entry and the single 30 s wait are fixed. The number of busy
  // entries between them is left open.
  ASSERT_GE(recorder.shown.size(), 3u);
  EXPECT_EQ(recorder.shown.front(), L"busy Updating firmware");
  EXPECT_EQ(
      std::count(recorder.shown.begin(), recorder.shown.end(), L"wait Updating firmware 30000 ms"),
      1);
  EXPECT_EQ(recorder.shown.back(), L"hide");
  EXPECT_EQ(prompter_.Texts().back(), L"Updated to firmware version 4.30");
}

TEST_F(MainDialogTest, CancelledFirmwareDialogWritesNothing) {
  if (!IsolatedRegistry::Isolated()) GTEST_SKIP() << "needs a registry of its own";
  IsolatedRegistry registry;
  MainDialog window(rig_.Seams(), prompter_);
  auto view = Start(window);
  // No file is queued, which the prompter treats as a cancelled file dialog.
  view->Click(kUpdateFirmware);
  EXPECT_EQ(prompter_.file_requests.size(), 1u);
  EXPECT_TRUE(prompter_.messages.empty());
  RegistryKey key(RegistryRoot::kCurrentUser, kFirmwareFolderKey, RegistryKey::KeyModeRead);
  // A missing key and a key without the value both pass, since either means that no folder was
  // stored.
  EXPECT_TRUE(!key.IsOpen() || key.ReadString(L"Last Firmware Dir").empty());
}

}  // namespace
}  // namespace kestova::testing
