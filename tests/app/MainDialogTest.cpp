/*
 * Drives the main window through its buttons and checks what the operator sees and which robot
 * library calls result. A test usually adjusts the fake library's data or result codes, queues the
 * operator's answers, builds the window on the rig's seams and calls Initialize() before it clicks
 * anything. The prompter keeps the messages and file requests for checking afterwards, and its
 * on_message hook lets a test change the library or act on the window while a message is up. The
 * firmware update that succeeds runs on the virtual loader instead of the fake library.
 */
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTest>

#include "AppTestRigs.h"
#include "FakePrompter.h"
#include "app/FirmwareFolder.h"
#include "app/MainDialog.h"
#include "drives/DriveConfigDialog.h"
#include "platform/RegistryKey.h"

namespace kestova::testing {
namespace {

// Control id of the label that shows the model name and firmware version, joined by " - ".
constexpr int kIdText = 1004;
// Failure code that the tests put into individual library results. init() registers its text, so
// messages built from it end in "The robot does not answer".
constexpr RobotLibResult kLibraryFault = 0x20000005;
constexpr wchar_t kFaultText[] = L"The robot does not answer";

using Answer = Prompter::Answer;
using Buttons = Prompter::Buttons;
using Icon = Prompter::Icon;

std::wstring IdText(const MainDialog& window) {
  return Label(window, kIdText)->text().toStdWString();
}

}  // namespace

// Qt Test calls init() before each test function and again before each data row. A slot whose name
// ends in _data fills the rows for the slot of the same name without that ending.
class MainDialogTest : public QObject {
  Q_OBJECT

 private slots:
  // Starts each test with a new rig and an unused prompter. Some tests leave an on_message hook
  // that captures their local variables by reference; replacing the prompter drops it before those
  // dead variables could be touched.
  void init() {
    rig_ = std::make_unique<FakeRig>();
    rig_->library.error_texts[kLibraryFault] = kFaultText;
    prompter_ = FakePrompter();
  }

  // The two log paths have fields of their own in the fake library, so the first entry in the
  // recorded arguments is the debug level, 5.
  void StartUpShowsIdentityAndStartsTheLibrary() {
    rig_->library.model_name = L"Kestova 4200 Series";
    rig_->library.firmware_version = L"2.31";
    MainDialog window(rig_->Seams(), prompter_);
    QVERIFY(window.Initialize());
    QCOMPARE(IdText(window), std::wstring(L"Kestova 4200 Series - 2.31"));
    QVERIFY(prompter_.messages.empty());
    QCOMPARE(rig_->library.CountCalls("Initialize"), 1);
    QCOMPARE(rig_->library.debug_log_path,
             std::wstring(L"C:\\ProgramData\\Tolvex\\Pressolin\\Logs\\Kestova.dbg.txt"));
    QCOMPARE(rig_->library.trace_log_path,
             std::wstring(L"C:\\ProgramData\\Tolvex\\Pressolin\\Logs\\Kestova.trace.txt"));
    QCOMPARE(rig_->library.LastCall("SetupDebugging")->args.at(0), 5u);
    QCOMPARE(window.windowTitle(), QStringLiteral("Kestova Utilities"));
  }

  // The separator is not dropped when both parts are empty: the label holds exactly the three
  // characters " - ".
  void EmptyIdentityShowsOnlyTheSeparator() {
    rig_->library.model_name.clear();
    rig_->library.firmware_version.clear();
    MainDialog window(rig_->Seams(), prompter_);
    QVERIFY(window.Initialize());
    QCOMPARE(IdText(window), std::wstring(L" - "));
  }

  // Capital "SE" marks a single-bin model wherever it stands in the name. The last row guards
  // against a match that ignores case, which would take the "Se" of "Series" for it.
  void ModelNameChoosesTheModel_data() {
    QTest::addColumn<QString>("model_name");
    QTest::addColumn<bool>("single_bin");
    QTest::newRow("SE-3") << "Kestova SE-3" << true;
    QTest::newRow("SE inside") << "Kestova LoaderSE" << true;
    QTest::newRow("Series alone") << "Kestova 4200 Series" << false;
  }
  void ModelNameChoosesTheModel() {
    QFETCH(QString, model_name);
    QFETCH(bool, single_bin);
    rig_->library.model_name = model_name.toStdWString();
    MainDialog window(rig_->Seams(), prompter_);
    QVERIFY(window.Initialize());
    QCOMPARE(window.loader()->IsSingleBinModel(), single_bin);
  }

  // Each failing detection asks again with its own text until the operator gives up.
  void DetectionFailuresAskRetryUntilCancel_data() {
    QTest::addColumn<int>("fault");
    QTest::addColumn<QString>("text");
    // A failed enumeration and an empty list give the same text; the library's own error text is
    // added only when reading the robot's information fails.
    QTest::newRow("enumeration fails") << 0 << "Failed to find any robots";
    QTest::newRow("no robot listed") << 1 << "Failed to find any robots";
    QTest::newRow("two robots") << 2 << "Multiple loaders detected. Only one at a time is allowed";
    QTest::newRow("unreadable robot")
        << 3 << "Failed to get robot information - The robot does not answer";
  }
  void DetectionFailuresAskRetryUntilCancel() {
    QFETCH(int, fault);
    QFETCH(QString, text);
    switch (fault) {
      case 0:
        rig_->library.enum_robots_result = kLibraryFault;
        break;
      case 1:
        rig_->library.robots.clear();
        break;
      case 2:
        rig_->library.robots = {0x1001, 0x1002};
        break;
      case 3:
        rig_->library.robot_info_result = kLibraryFault;
        break;
    }
    // Two retries and a cancel make three attempts, hence three messages and three EnumRobots
    // calls below.
    prompter_.answers = {Answer::kRetry, Answer::kRetry, Answer::kCancel};
    MainDialog window(rig_->Seams(), prompter_);
    QVERIFY(!window.Initialize());
    QCOMPARE(prompter_.messages.size(), std::size_t{3});
    for (const auto& message : prompter_.messages) {
      QCOMPARE(message.caption, std::wstring(L"Kestova Utilities"));
      QCOMPARE(message.text, text.toStdWString());
      QCOMPARE(message.buttons, Buttons::kRetryCancel);
      QCOMPARE(message.icon, Icon::kNone);
    }
    QCOMPARE(rig_->library.CountCalls("EnumRobots"), 3);
    // No loader object may remain when detection never succeeded.
    QVERIFY(window.loader() == nullptr);
    // Cancel ends the library too, as Exit does.
    QCOMPARE(rig_->library.CountCalls("Destroy"), 1);
  }

  // The hook runs while the first message is up, so the list is already down to one robot when
  // Retry starts the second detection. No Destroy call may come in between, because the retry goes
  // on with the same library session.
  void RetryAfterDetectionFailureFindsTheLoader() {
    rig_->library.robots = {0x1001, 0x1002};
    prompter_.answers = {Answer::kRetry};
    prompter_.on_message = [this](const FakePrompter::Message&) {
      rig_->library.robots = {0x1001};  // the operator detached one loader
    };
    MainDialog window(rig_->Seams(), prompter_);
    QVERIFY(window.Initialize());
    QVERIFY(window.loader() != nullptr);
    QCOMPARE(rig_->library.CountCalls("Destroy"), 0);
  }

  // A failed refresh repeats only the refresh, on the same loader object.
  void RetryAfterFailedRefreshRepeatsOnlyTheRefresh() {
    rig_->library.drives = {FakeRig::Drive(L'E', L"Recorder A")};
    rig_->library.drives[0].info_result = kLibraryFault;
    prompter_.answers = {Answer::kRetry, Answer::kRetry};
    // The first message leaves the fault in place, so the first retry fails as well. The second
    // message clears it and the second retry succeeds: three refreshes, two messages.
    int shown = 0;
    prompter_.on_message = [&](const FakePrompter::Message&) {
      if (++shown == 2) rig_->library.drives[0].info_result = 0;
    };
    MainDialog window(rig_->Seams(), prompter_);
    QVERIFY(window.Initialize());
    QCOMPARE(prompter_.Texts(),
             std::vector<std::wstring>(
                 2, L"Failed to get drive information - The robot does not answer"));
    QCOMPARE(rig_->library.CountCalls("EnumRobots"), 1);
    QCOMPARE(rig_->library.CountCalls("GetRobotInfo"), 1 + 3);  // detection, three refreshes
    QCOMPARE(window.loader()->GetDriveCount(), 1u);
  }

  // No answer is queued here, so the test relies on the prompter's default not being Retry. The
  // loader was detected by then, yet giving up must still end the library, exactly once.
  void CancelAfterFailedRefreshEndsTheWindow() {
    rig_->library.drives = {FakeRig::Drive(L'E', L"Recorder A")};
    rig_->library.drives[0].info_result = kLibraryFault;
    MainDialog window(rig_->Seams(), prompter_);
    QVERIFY(!window.Initialize());
    QCOMPARE(prompter_.messages.size(), std::size_t{1});
    QCOMPARE(rig_->library.CountCalls("Destroy"), 1);
  }

  void ExitAndCloseBoxEndTheLibraryOnce() {
    MainDialog window(rig_->Seams(), prompter_);
    QVERIFY(window.Initialize());
    window.show();
    // Button 2 is the Exit button and carries the standard Cancel id, so the dialog result is
    // Rejected. The close() that follows must not end the library a second time.
    Button(window, 2)->click();
    QCOMPARE(window.result(), int(QDialog::Rejected));
    window.close();
    QCOMPARE(rig_->library.CountCalls("Destroy"), 1);
  }

  // The action column is the code expected as the second argument of SystemAction, after the robot
  // handle: 1 for align, 512 for clean.
  void PrintheadCommandsPromptThenReportFailure_data() {
    QTest::addColumn<int>("button");
    QTest::addColumn<unsigned>("action");
    QTest::addColumn<QString>("failure");
    QTest::newRow("align") << 1001 << 1u
                           << "Align printhead operation failed - The robot does not answer";
    QTest::newRow("clean") << 1002 << 512u
                           << "Clean printhead operation failed - The robot does not answer";
  }
  void PrintheadCommandsPromptThenReportFailure() {
    QFETCH(int, button);
    QFETCH(unsigned, action);
    QFETCH(QString, failure);
    MainDialog window(rig_->Seams(), prompter_);
    QVERIFY(window.Initialize());
    // Set only after Initialize(), so that the window starts on a working library and the fault
    // hits the command alone.
    rig_->library.system_action_result = kLibraryFault;
    // The action must not start before the operator has answered the prompt.
    int actions_at_prompt = -1;
    prompter_.on_message = [&](const FakePrompter::Message&) {
      // The hook runs for both messages. The check for -1 keeps the count taken at the first one;
      // the second comes after the action and would replace the 0 with 1.
      if (actions_at_prompt < 0) actions_at_prompt = rig_->library.CountCalls("SystemAction");
    };
    Button(window, button)->click();
    QCOMPARE(actions_at_prompt, 0);
    QCOMPARE(rig_->library.LastCall("SystemAction")->args.at(1), action);
    QCOMPARE(prompter_.messages.size(), std::size_t{2});
    QCOMPARE(prompter_.messages[0].text,
             std::wstring(L"Ensure that there are discs in the input bin and close the cover"));
    // The wait cursor must be off while the operator is being asked to do something.
    QVERIFY(!prompter_.messages[0].wait_cursor_shown);
    QCOMPARE(prompter_.messages[1].text, failure.toStdWString());
    for (const auto& message : prompter_.messages) {
      QCOMPARE(message.caption, std::wstring(L"Kestova Utilities"));
      QCOMPARE(message.buttons, Buttons::kOk);
      QCOMPARE(message.icon, Icon::kWarning);
    }
    // Depth 0 means that each wait cursor started was also ended, even though the command failed.
    // The next check shows that there was one at all, without which the 0 would prove nothing.
    QCOMPARE(prompter_.wait_depth, 0);
    QVERIFY(prompter_.waits_started > 0);
  }

  void PrintheadCommandSucceedsSilently() {
    MainDialog window(rig_->Seams(), prompter_);
    QVERIFY(window.Initialize());
    Button(window, 1001)->click();
    // The single message is the prompt about the discs; success adds none.
    QCOMPARE(prompter_.messages.size(), std::size_t{1});
    QCOMPARE(rig_->library.CountCalls("SystemAction"), 1);
  }

  // A close request while a command runs would destroy the loader under it.
  void CloseRequestsWhileACommandRunsAreIgnored() {
    MainDialog window(rig_->Seams(), prompter_);
    QVERIFY(window.Initialize());
    window.show();
    // The hook runs inside the command, while its prompt is up, and tries both ways out: rejecting
    // the dialog and closing the window.
    prompter_.on_message = [&](const FakePrompter::Message&) {
      window.reject();
      window.close();
    };
    Button(window, 1001)->click();
    QVERIFY(window.isVisible());
    QCOMPARE(rig_->library.CountCalls("Destroy"), 0);
    prompter_.on_message = nullptr;
    // The same request that was ignored during the command has to work once the command is over,
    // so the block must not outlast it.
    window.reject();
    QVERIFY(!window.isVisible());
  }

  void DiscHeightPromptFollowsTheModel_data() {
    QTest::addColumn<QString>("model_name");
    QTest::addColumn<QString>("prompt");
    QTest::newRow("single bin") << "Kestova SE-3"
                                << "Place 1 disc in the input bin";
    QTest::newRow("two bins") << "Kestova 4200 Series"
                              << "Place 1 disc in each input bin";
  }
  void DiscHeightPromptFollowsTheModel() {
    QFETCH(QString, model_name);
    QFETCH(QString, prompt);
    rig_->library.model_name = model_name.toStdWString();
    // No loader port: the calibration fails and the library's text for the code stands alone.
    rig_->library.error_texts[527] = L"Loader not found";
    MainDialog window(rig_->Seams(), prompter_);
    QVERIFY(window.Initialize());
    Button(window, 1003)->click();
    // Order matters here: the operator is prompted first, and the failure follows as the second
    // message.
    QCOMPARE(prompter_.Texts(),
             (std::vector<std::wstring>{prompt.toStdWString(), L"Loader not found"}));
    QCOMPARE(prompter_.messages[1].icon, Icon::kWarning);
  }

  void ConfigureDrivesReportsAFailedReinit() {
    MainDialog window(rig_->Seams(), prompter_);
    QVERIFY(window.Initialize());
    rig_->library.system_action_result = kLibraryFault;
    bool dialog_ran = false;
    // The runner receives the dialog in place of a modal loop, which would wait for an operator.
    // Here it only notes that it was reached, which must not happen after a failed re-init.
    window.SetDialogRunner([&](QDialog&) { dialog_ran = true; });
    // Counted after Initialize(), whose own reads would otherwise blur the result. An unchanged
    // count at the end shows that the failed re-init caused no refresh.
    const int infos_before = rig_->library.CountCalls("GetRobotInfo");
    Button(window, 1000)->click();
    QVERIFY(!dialog_ran);
    QCOMPARE(prompter_.Texts(),
             std::vector<std::wstring>{L"Failed to re-init drives - The robot does not answer"});
    QCOMPARE(prompter_.messages[0].icon, Icon::kWarning);
    QCOMPARE(rig_->library.CountCalls("GetRobotInfo"), infos_before);
  }

  void ConfigureDrivesRunsTheDialogThenRefreshes() {
    // Declared before the window, so it is still in place when the window is destroyed.
    TemporaryRegistry registry;
    rig_->library.drives = {FakeRig::Drive(L'e', L"Recorder A")};
    MainDialog window(rig_->Seams(), prompter_);
    QVERIFY(window.Initialize());
    // Starts at the value that fails the check below, so the test also fails if the runner is
    // never called.
    bool wait_cursor_in_dialog = true;
    QString caption;
    window.SetDialogRunner([&](QDialog& dialog) {
      caption = dialog.windowTitle();
      wait_cursor_in_dialog = prompter_.wait_depth > 0;
      QVERIFY(dynamic_cast<DriveConfigDialog*>(&dialog) != nullptr);
      dialog.reject();
    });
    const int infos_before = rig_->library.CountCalls("GetRobotInfo");
    Button(window, 1000)->click();
    QCOMPARE(caption, QStringLiteral("Kestova Drive Configurator"));
    QVERIFY(!wait_cursor_in_dialog);
    QCOMPARE(rig_->library.LastCall("SystemAction")->args.at(1), 8u);
    // Exactly one refresh follows the dialog, even though the dialog was rejected.
    QCOMPARE(rig_->library.CountCalls("GetRobotInfo"), infos_before + 1);
    QVERIFY(prompter_.messages.empty());
  }

  void CalibratePickerPositionsRunsTheOffsetsDialog() {
    MainDialog window(rig_->Seams(), prompter_);
    QVERIFY(window.Initialize());
    QString caption;
    // Rejecting the dialog at once leaves only its caption to tell which dialog the button opened.
    window.SetDialogRunner([&](QDialog& dialog) {
      caption = dialog.windowTitle();
      dialog.reject();
    });
    Button(window, 1005)->click();
    QCOMPARE(caption, QStringLiteral("Set Position Offsets"));
  }

  // The folder is written before the update runs, so a failed update still remembers it.
  void FirmwareFolderIsRememberedEvenWhenTheUpdateFails() {
    TemporaryRegistry registry;
    QTemporaryDir firmware_dir;
    // The folder exists and the file does not, so opening the file fails while there is still a
    // real folder to remember.
    const QString missing = firmware_dir.path() + QStringLiteral("/missing.fzp");
    prompter_.files = {missing.toStdWString()};
    MainDialog window(rig_->Seams(), prompter_);
    QVERIFY(window.Initialize());
    const std::wstring id_before = IdText(window);
    Button(window, 1017)->click();
    QCOMPARE(prompter_.file_requests.size(), std::size_t{1});
    const auto& request = prompter_.file_requests[0];
    QCOMPARE(request.title, std::wstring(L"Select firmware file to send to Kestova"));
    QCOMPARE(request.filter, std::wstring(L"*.fzp"));
    // Nothing has been remembered yet, so the first request starts in the default folder.
    QCOMPARE(request.start_folder, DefaultFirmwareFolder());
    QCOMPARE(prompter_.messages.size(), std::size_t{1});
    QVERIFY(prompter_.messages[0].text.starts_with(L"Failed to open firmware file for reading - "));
    QCOMPARE(prompter_.messages[0].icon, Icon::kWarning);
    QCOMPARE(IdText(window), id_before);

    // The second click is made only to see where the file dialog starts. The remembered folder
    // keeps its trailing slash: "dir/missing.fzp" is stored as "dir/".
    Button(window, 1017)->click();
    QCOMPARE(prompter_.file_requests.size(), std::size_t{2});
    QCOMPARE(prompter_.file_requests[1].start_folder, (firmware_dir.path() + "/").toStdWString());
    RegistryKey key(RegistryRoot::kCurrentUser,
                    L"Software\\Local AppWizard-Generated Applications\\Kestova Utilities\\"
                    L"Recent File List",
                    RegistryKey::KeyModeRead);
    QCOMPARE(key.ReadString(L"Last Firmware Dir"), (firmware_dir.path() + "/").toStdWString());
  }

  // On the virtual loader the update goes through; the window shows the new version.
  void FirmwareUpdateReportsTheNewVersion() {
    TemporaryRegistry registry;
    QTemporaryDir firmware_dir;
    const QString path = firmware_dir.path() + QStringLiteral("/K4200.fzp");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The version in this line is the one expected in the message and the label. The file is
    // closed before the window opens it, because buffered bytes might not be on disk until then.
    file.write("KESTOVA-FIRMWARE-VERSION: 4.30\n");
    file.write(QByteArray(2048, '\x5A'));
    file.close();
    VirtualRig rig(sim::LoaderModel::k4200);
    prompter_.files = {path.toStdWString()};
    MainDialog window(rig.Seams(), prompter_);
    QVERIFY(window.Initialize());
    Button(window, 1017)->click();
    QCOMPARE(prompter_.Texts(), std::vector<std::wstring>{L"Updated to firmware version 4.30"});
    QCOMPARE(prompter_.messages[0].icon, Icon::kWarning);
    QCOMPARE(prompter_.messages[0].caption, std::wstring(L"Kestova Utilities"));
    // The model name is taken from the loader, so the check fixes only the separator and the new
    // version.
    QCOMPARE(IdText(window), window.loader()->GetModelName() + L" - 4.30");
    // No wait cursor here: the window simply does not answer until the update returns.
    QCOMPARE(prompter_.waits_started, 0);
  }

  // With no file queued, the prompter answers the file request as a cancelled dialog would.
  void CancelledFirmwareDialogWritesNothing() {
    TemporaryRegistry registry;
    MainDialog window(rig_->Seams(), prompter_);
    QVERIFY(window.Initialize());
    Button(window, 1017)->click();
    QCOMPARE(prompter_.file_requests.size(), std::size_t{1});
    QVERIFY(prompter_.messages.empty());
    RegistryKey key(RegistryRoot::kCurrentUser,
                    L"Software\\Local AppWizard-Generated Applications\\Kestova Utilities\\"
                    L"Recent File List",
                    RegistryKey::KeyModeRead);
    // Either outcome means that nothing was written: the key does not exist, or it exists without
    // a remembered folder.
    QVERIFY(!key.IsOpen() || key.ReadString(L"Last Firmware Dir").empty());
  }

 private:
  // Held by pointer so that init() can replace the whole rig. The windows are locals of the tests
  // and are gone before the next replacement.
  std::unique_ptr<FakeRig> rig_;
  FakePrompter prompter_;
};

}  // namespace kestova::testing

// Supplies main() with an application object, which widgets need. The moc output is included below
// because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(kestova::testing::MainDialogTest)
#include "MainDialogTest.moc"
