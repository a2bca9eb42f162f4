/*
 * Drives the position calibration dialog as an operator would, by choosing list items and clicking
 * buttons, and checks what it shows, sends and asks. A VirtualRig supplies a simulated loader that
 * records command frames and a library that records drive-tray calls, while a FakePrompter answers
 * the message boxes. A typical test connects, opens the dialog, chooses a position, notes the
 * frame count or clears the calls, acts, and then looks only at what came after. That mark matters
 * because connecting and choosing can cause traffic of their own.
 */
#include <QLabel>
#include <QListWidget>
#include <QTest>
#include <algorithm>
#include <array>

#include "AppTestRigs.h"
#include "FakePrompter.h"
#include "calibration/CalibratePositionsDialog.h"
#include "models/LoaderTypes.h"

namespace kestova::testing {
namespace {

// The control ids by which the helpers find widgets in the dialog; they must match the ids the
// dialog gives its controls.
enum ControlId {
  kClose = 1,
  kList = 1005,
  kDescription = 1006,
  kSetOffset = 1007,
  kPick = 1008,
  kDrop = 1009,
  kHover = 1010,
  kMoveTo = 1011,
  kLeftArrow = 1012,
  kRightArrow = 1013,
  kOffset = 1014,
  kShallower = 1015,
  kDeeper = 1016,
  kRestore = 1017,
  kCalibratePrinter = 1018,
  kCalibrateTop = 1019,
  kCalibrateBottom = 1020,
};

// The opcode expected both for picking a disc and for dropping it, so the tests tell the two apart
// by their place in the sequence or by IsDiscInPicker().
constexpr int kPickOrDrop = 146;

QListWidget* List(const QWidget& dialog) { return FindControl<QListWidget>(dialog, kList); }

QStringList Items(const QWidget& dialog) {
  QStringList items;
  for (int i = 0; i < List(dialog)->count(); ++i) items << List(dialog)->item(i)->text();
  return items;
}

// Selects by exact text, as a program and not by mouse. Selecting the row that is already current
// raises no change signal in Qt, so tests that want a position read again go through another item
// first.
void Choose(const QWidget& dialog, const QString& item) {
  const auto found = List(dialog)->findItems(item, Qt::MatchExactly);
  // QVERIFY leaves this helper when the text is missing or doubled, so first() is not called on an
  // empty result.
  QVERIFY(found.size() == 1);
  List(dialog)->setCurrentItem(found.first());
}

// Reads the number the operator sees, whereas dialog.offset() is the dialog's own value. Text that
// is not a number would read as 0.
int Offset(const QWidget& dialog) { return Label(dialog, kOffset)->text().toInt(); }

// Enabled state of Pick, Drop, Hover and Move to.
std::array<bool, 4> TestButtons(const QWidget& dialog) {
  return {Button(dialog, kPick)->isEnabled(), Button(dialog, kDrop)->isEnabled(),
          Button(dialog, kHover)->isEnabled(), Button(dialog, kMoveTo)->isEnabled()};
}
// Builds the expected states in the order of TestButtons: Pick and Drop share one state, Hover and
// Move to the other.
std::array<bool, 4> Enabled(bool pick_and_drop, bool hover_and_move) {
  return {pick_and_drop, pick_and_drop, hover_and_move, hover_and_move};
}

// Builds the expected frame with the product's own BuildCommandFrame and turns it into the vector
// type in which the rig records frames. Parameters left out are 0.
std::vector<std::uint8_t> Frame(std::uint8_t opcode, std::uint8_t p1 = 0, std::uint8_t p2 = 0,
                                std::uint8_t p3 = 0) {
  const CommandFrame frame = BuildCommandFrame(opcode, p1, p2, p3);
  return {frame.begin(), frame.end()};
}

// A frame counts only when all its bytes agree, so this checks the parameters that a comparison of
// opcodes leaves out.
bool Contains(const std::vector<std::vector<std::uint8_t>>& frames,
              const std::vector<std::uint8_t>& frame) {
  return std::find(frames.begin(), frames.end(), frame) != frames.end();
}

// The descriptions are compared in full, so a change of wording in the dialog has to be made here
// too.
const std::wstring kBinText =
    L"Calibrate the bin position. A disc will be picked from the input bin, and lowered to a "
    L"hover position over the bin. Check for proper centering. Use the arrows to set a new "
    L"offset, then use the 'Set offset and move to' button to check the position. Use the Pick "
    L"and Drop buttons to test for proper calibration.";
const std::wstring kPickDepthText =
    L"This value controls the point at which the fingers retract to actually pick the disc. "
    L"Increase the value (>>) to make the loader pick deeper. Decrease the value (<<) to make it "
    L"pick shallower. NOTE: Setting this value too high may cause damage to the arm, disc, or "
    L"tray";

}  // namespace

class CalibratePositionsDialogTest : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test calls this before each test and each data row. Without it, messages and unused answers
  // would carry over, and an `on_message` handler would still refer to local variables of a
  // finished test.
  void init() { prompter_ = FakePrompter(); }

  void OpeningListsThePositionsOfTheModel_data() {
    QTest::addColumn<bool>("se3");
    QTest::addColumn<QStringList>("items");
    QTest::newRow("4200") << false
                          << QStringList{"Left Bin", "Right Bin", "Printer", "Recorder",
                                         "Pick Depth"};
    QTest::newRow("se3") << true << QStringList{"Right Bin", "Printer", "Recorder", "Pick Depth"};
  }
  void OpeningListsThePositionsOfTheModel() {
    QFETCH(bool, se3);
    QFETCH(QStringList, items);
    VirtualRig rig(se3 ? sim::LoaderModel::kSe3 : sim::LoaderModel::k4200);
    auto loader = rig.Connect();
    QVERIFY(loader != nullptr);
    CalibratePositionsDialog dialog(*loader, prompter_);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Set Position Offsets"));
    QCOMPARE(Items(dialog), items);
    QCOMPARE(List(dialog)->currentRow(), 0);
    // The first item is selected on opening, and the se3 list has no left bin, so its first
    // position is the right bin.
    QCOMPARE(dialog.position(), se3 ? RightBin : LeftBin);
    // The expected number comes from the loader, which keeps the test free of the simulator's
    // default offsets.
    const int expected = se3 ? loader->GetRightBinOffset() : loader->GetLeftBinOffset();
    QCOMPARE(Offset(dialog), expected);
    QCOMPARE(Label(dialog, kDescription)->text().toStdWString(), kBinText);
    // isHidden() is used since the dialog is never shown here: isVisible() would be false for
    // every button, while isHidden() tells which ones were hidden on purpose.
    for (int id : {kCalibratePrinter, kCalibrateTop, kCalibrateBottom}) {
      QCOMPARE(Button(dialog, id)->isHidden(), se3);
    }
    QVERIFY(Label(dialog, kShallower)->isHidden());
    QVERIFY(Label(dialog, kDeeper)->isHidden());
    // No disc has been picked yet, so none of the four test buttons may be used.
    QCOMPARE(TestButtons(dialog), Enabled(false, false));
  }

  // The arrows step a place's offset against their direction, the pick depth with it.
  void ArrowsStepTheOffset_data() {
    QTest::addColumn<QString>("item");
    QTest::addColumn<int>("left_step");
    QTest::newRow("right bin") << "Right Bin" << 1;
    QTest::newRow("printer") << "Printer" << 1;
    // For the pick depth, left means shallower, which lowers the value; for a place, left raises
    // it.
    QTest::newRow("pick depth") << "Pick Depth" << -1;
  }
  void ArrowsStepTheOffset() {
    QFETCH(QString, item);
    QFETCH(int, left_step);
    VirtualRig rig(sim::LoaderModel::k4200);
    auto loader = rig.Connect();
    CalibratePositionsDialog dialog(*loader, prompter_);
    Choose(dialog, item);
    // The steps are checked relative to the loader's current value, whatever that is.
    const int start = Offset(dialog);
    const std::size_t frames = rig.FrameCount();
    Button(dialog, kLeftArrow)->click();
    QCOMPARE(Offset(dialog), start + left_step);
    QCOMPARE(dialog.offset(), start + left_step);
    Button(dialog, kRightArrow)->click();
    Button(dialog, kRightArrow)->click();
    // One step left and two right end one step to the right of the start. From 10, a place goes
    // 11, 10, 9 and the pick depth goes 9, 10, 11.
    QCOMPARE(Offset(dialog), start - left_step);
    QCOMPARE(rig.FrameCount(), frames);  // the arrows never talk to the loader
    // The two captions must be visible for the pick depth and hidden for the other items.
    QCOMPARE(!Label(dialog, kShallower)->isHidden(), item == "Pick Depth");
    QCOMPARE(!Label(dialog, kDeeper)->isHidden(), item == "Pick Depth");
    if (item == "Pick Depth") {
      QCOMPARE(Label(dialog, kDescription)->text().toStdWString(), kPickDepthText);
    }

    // A stepped value is never sent: choosing again shows the loader's value.
    Choose(dialog, "Recorder");
    // Coming back from another item makes the dialog read the loader again, which discards the
    // stepped value.
    Choose(dialog, item);
    QCOMPARE(Offset(dialog), start);
  }

  // The offset travels as one byte, so the counter stops where the status byte can still report
  // it.
  void ArrowsStopAtTheReportableRange_data() {
    QTest::addColumn<bool>("se3");
    QTest::addColumn<QString>("item");
    QTest::addColumn<int>("low");
    QTest::addColumn<int>("high");
    QTest::newRow("4200 printer") << false << "Printer" << -128 << 127;
    QTest::newRow("4200 pick depth") << false << "Pick Depth" << -128 << 127;
    QTest::newRow("se3 right bin") << true << "Right Bin" << -128 << 127;
    // On the se3 this position runs from 0 to 255, the same number of values as the signed range
    // but shifted.
    QTest::newRow("se3 printer") << true << "Printer" << 0 << 255;
    QTest::newRow("se3 pick depth") << true << "Pick Depth" << 0 << 255;
  }
  void ArrowsStopAtTheReportableRange() {
    QFETCH(bool, se3);
    QFETCH(QString, item);
    QFETCH(int, low);
    QFETCH(int, high);
    VirtualRig rig(se3 ? sim::LoaderModel::kSe3 : sim::LoaderModel::k4200);
    auto loader = rig.Connect();
    CalibratePositionsDialog dialog(*loader, prompter_);
    Choose(dialog, item);
    // "Raise" is "<<" for a place and ">>" for the pick depth.
    const int raise = item == "Pick Depth" ? kRightArrow : kLeftArrow;
    // The opposite arrow of whichever one raises the value.
    const int lower = raise == kLeftArrow ? kRightArrow : kLeftArrow;
    // Both ranges span 255 steps, so 300 clicks reach the top from any start within the range, and
    // the surplus shows that the counter stops instead of wrapping.
    for (int i = 0; i < 300; ++i) Button(dialog, raise)->click();
    QCOMPARE(Offset(dialog), high);
    // From the top, 255 clicks reach the bottom; the rest must change nothing.
    for (int i = 0; i < 600; ++i) Button(dialog, lower)->click();
    QCOMPARE(Offset(dialog), low);
  }

  void ChoosingAfterPrinterOrRecorderClosesItsTray() {
    VirtualRig rig(sim::LoaderModel::k4200);
    auto loader = rig.Connect();
    CalibratePositionsDialog dialog(*loader, prompter_);
    Choose(dialog, "Printer");
    // Marked after the printer is chosen, so that only what leaving it causes is counted.
    std::size_t frames = rig.FrameCount();
    Choose(dialog, "Right Bin");
    QCOMPARE(rig.OpcodesSince(frames), std::vector<int>{opcode::kClosePrinterTray});

    Choose(dialog, "Recorder");
    // The recorder's tray is a drive tray, moved through the robot library and not by a loader
    // frame, so both records are watched.
    rig.library.calls.clear();
    frames = rig.FrameCount();
    Choose(dialog, "Pick Depth");
    // Leaving the recorder must not send the printer's close command.
    QCOMPARE(rig.OpcodesSince(frames), std::vector<int>{});
    QCOMPARE(rig.library.calls.size(), std::size_t{1});
    QCOMPARE(rig.library.calls[0].function, std::string("OpenCloseDrive"));
    QCOMPARE(rig.library.calls[0].value, kDriveTrayClose);
  }

  // Clicking the item already chosen chooses it again, closing its tray once more.
  void ClickingTheChosenItemChoosesItAgain() {
    VirtualRig rig(sim::LoaderModel::k4200);
    auto loader = rig.Connect();
    CalibratePositionsDialog dialog(*loader, prompter_);
    // Shown so that the list is laid out and the item has a real rectangle to click.
    dialog.show();
    Choose(dialog, "Printer");
    const std::size_t frames = rig.FrameCount();
    QListWidget* list = List(dialog);
    const QRect rect = list->visualItemRect(list->currentItem());
    // The click goes to the viewport, the child widget in which an item view receives its mouse
    // events. A real click is needed because setCurrentItem() on the current row would do nothing.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    QCOMPARE(rig.OpcodesSince(frames), std::vector<int>{opcode::kClosePrinterTray});
  }

  void SetOffsetAndMoveToForAPlace() {
    VirtualRig rig(sim::LoaderModel::k4200);
    auto loader = rig.Connect();
    CalibratePositionsDialog dialog(*loader, prompter_);
    Choose(dialog, "Printer");
    // Steps the value first, so that what is written differs from what the loader already held.
    Button(dialog, kLeftArrow)->click();
    const int offset = dialog.offset();
    const std::size_t frames = rig.FrameCount();
    Button(dialog, kSetOffset)->click();
    const auto opcodes = rig.OpcodesSince(frames);
    // The tray must be open before the arm moves to the printer. InOrder allows other commands in
    // between, such as those that pick the disc.
    QVERIFY(InOrder(opcodes, {opcode::kOpenPrinterTray, opcode::kSetParameter4200,
                              opcode::kMoveToPrinter, opcode::kHover}));
    // The offset is sent as its low byte, so -1 would travel as 255. The cast here does the same.
    QVERIFY(Contains(rig.FramesSince(frames),
                     Frame(opcode::kSetParameter4200, 12, 1, static_cast<std::uint8_t>(offset))));
    QVERIFY(loader->IsDiscInPicker());
    // With a disc held over a place, all four test buttons become usable.
    QCOMPARE(TestButtons(dialog), Enabled(true, true));
    QVERIFY(prompter_.messages.empty());

    // The value written is what the loader reports now.
    Choose(dialog, "Right Bin");
    Choose(dialog, "Printer");
    // Choosing the printer again reads the loader, so this shows that the value was stored there
    // and not just kept by the dialog.
    QCOMPARE(Offset(dialog), offset);
  }

  void SetOffsetAndMoveToForTheRecorderOpensItsTray() {
    VirtualRig rig(sim::LoaderModel::k4200);
    auto loader = rig.Connect();
    CalibratePositionsDialog dialog(*loader, prompter_);
    Choose(dialog, "Recorder");
    // Leaves only the calls made by the button, so the first one recorded must be the opening of
    // the tray.
    rig.library.calls.clear();
    Button(dialog, kSetOffset)->click();
    QVERIFY(!rig.library.calls.empty());
    QCOMPARE(rig.library.calls[0].function, std::string("OpenCloseDrive"));
    QCOMPARE(rig.library.calls[0].value, kDriveTrayOpen);
  }

  void SetOffsetAndMoveToForThePickDepth() {
    VirtualRig rig(sim::LoaderModel::kSe3);
    auto loader = rig.Connect();
    CalibratePositionsDialog dialog(*loader, prompter_);
    Choose(dialog, "Pick Depth");
    // Right makes the pick deeper, so the value sent is one above the loader's.
    Button(dialog, kRightArrow)->click();
    const int depth = dialog.offset();
    const std::size_t frames = rig.FrameCount();
    Button(dialog, kSetOffset)->click();
    const auto opcodes = rig.OpcodesSince(frames);
    // The depth has to be written before the pick that tries it out.
    QVERIFY(InOrder(opcodes, {opcode::kSetParameterSe3, opcode::kMoveToRightBin, kPickOrDrop}));
    QCOMPARE(opcodes.back(), kPickOrDrop);  // the picked disc is dropped again
    // The se3 command carries the value in its second parameter, where the 4200 command above uses
    // the third.
    QVERIFY(Contains(rig.FramesSince(frames),
                     Frame(opcode::kSetParameterSe3, 6, static_cast<std::uint8_t>(depth))));
    // The pick depth is not a place, so Hover and Move to stay disabled although Pick and Drop can
    // be used.
    QCOMPARE(TestButtons(dialog), Enabled(true, false));
  }

  // Without a disc the operator is asked until one is picked or they give up; a cancel on a place
  // writes nothing, on the pick depth the depth is already written.
  void CancelInTheDiscPrompt_data() {
    QTest::addColumn<QString>("item");
    QTest::addColumn<bool>("written_before_prompt");
    QTest::newRow("printer") << "Printer" << false;
    QTest::newRow("recorder") << "Recorder" << false;
    QTest::newRow("pick depth") << "Pick Depth" << true;
  }
  void CancelInTheDiscPrompt() {
    QFETCH(QString, item);
    QFETCH(bool, written_before_prompt);
    VirtualRig rig(sim::LoaderModel::k4200);
    auto loader = rig.Connect();
    CalibratePositionsDialog dialog(*loader, prompter_);
    Choose(dialog, item);
    rig.library.calls.clear();
    const std::size_t frames = rig.FrameCount();
    rig.loader.state().right_bin_discs = 0;  // nothing to pick
    // The first answer makes the dialog try again with the bin still empty, and the second ends
    // it, hence two prompts.
    prompter_.answers = {Prompter::Answer::kRetry, Prompter::Answer::kCancel};
    bool written_at_prompt = false;
    // Runs at each prompt before the dialog acts on the answer, so it sees what was sent up to
    // that moment. The last prompt's result is the one kept.
    prompter_.on_message = [&](const FakePrompter::Message&) {
      const auto opcodes = rig.OpcodesSince(frames);
      written_at_prompt = std::count(opcodes.begin(), opcodes.end(), opcode::kSetParameter4200) > 0;
    };
    // click() returns only after the whole exchange, prompts included, has ended.
    Button(dialog, kSetOffset)->click();
    QCOMPARE(prompter_.messages.size(), std::size_t{2});
    QCOMPARE(prompter_.messages[0].caption, std::wstring(L"Calibrate Picker Positions"));
    QCOMPARE(prompter_.messages[0].text,
             std::wstring(L"Place a disc in the right bin and click Retry to continue"));
    QCOMPARE(prompter_.messages[0].buttons, Prompter::Buttons::kRetryCancel);
    QCOMPARE(prompter_.messages[0].icon, Prompter::Icon::kNone);
    QCOMPARE(written_at_prompt, written_before_prompt);
    const auto opcodes = rig.OpcodesSince(frames);
    // A cancel must come before the printer tray is opened, whichever item was chosen.
    QCOMPARE(std::count(opcodes.begin(), opcodes.end(), opcode::kOpenPrinterTray), 0);
    // One write for the pick depth, even after a retry: the second attempt repeats the pick and
    // not the setting.
    QCOMPARE(std::count(opcodes.begin(), opcodes.end(), opcode::kSetParameter4200),
             written_before_prompt ? 1 : 0);
    QVERIFY(rig.library.calls.empty());  // no drive tray opened
    // Without a disc the test buttons stay disabled.
    QCOMPARE(TestButtons(dialog), Enabled(false, false));
  }

  void RetryInTheDiscPromptCarriesOn() {
    VirtualRig rig(sim::LoaderModel::k4200);
    auto loader = rig.Connect();
    CalibratePositionsDialog dialog(*loader, prompter_);
    Choose(dialog, "Right Bin");
    rig.loader.state().right_bin_discs = 0;
    prompter_.answers = {Prompter::Answer::kRetry};
    // Fills the bin while the prompt is up, so the retry that follows finds a disc.
    prompter_.on_message = [&](const FakePrompter::Message&) {
      rig.loader.state().right_bin_discs = 1;  // the operator puts a disc in
    };
    Button(dialog, kSetOffset)->click();
    // A single prompt shows that the second attempt succeeded and the dialog did not ask again.
    QCOMPARE(prompter_.messages.size(), std::size_t{1});
    QCOMPARE(TestButtons(dialog), Enabled(true, true));
  }

  void SingleMovesSendTheirCommands_data() {
    QTest::addColumn<int>("button");
    QTest::addColumn<QList<int>>("opcodes");
    QTest::newRow("move to") << int(kMoveTo) << QList<int>{opcode::kMoveToPrinter};
    QTest::newRow("hover") << int(kHover) << QList<int>{opcode::kHover};
    // A pick with a disc in the picker sends only the hover command and no second pick.
    QTest::newRow("pick") << int(kPick) << QList<int>{opcode::kHover};  // disc already held
    QTest::newRow("drop") << int(kDrop) << QList<int>{kPickOrDrop};
  }
  void SingleMovesSendTheirCommands() {
    QFETCH(int, button);
    QFETCH(QList<int>, opcodes);
    VirtualRig rig(sim::LoaderModel::k4200);
    auto loader = rig.Connect();
    CalibratePositionsDialog dialog(*loader, prompter_);
    Choose(dialog, "Printer");
    // Enables the four buttons and leaves a disc in the picker, the state on which the expected
    // commands depend.
    Button(dialog, kSetOffset)->click();
    QVERIFY(Button(dialog, button)->isEnabled());
    const std::size_t frames = rig.FrameCount();
    Button(dialog, button)->click();
    // Compared exactly and not with InOrder: each button may send its one command and nothing
    // more, apart from the clear-error frames that OpcodesSince leaves out.
    QCOMPARE(rig.OpcodesSince(frames), std::vector<int>(opcodes.begin(), opcodes.end()));
  }

  void RestoreKeepsTheDisplayAndTellsToRestart() {
    VirtualRig rig(sim::LoaderModel::k4200);
    auto loader = rig.Connect();
    CalibratePositionsDialog dialog(*loader, prompter_);
    Choose(dialog, "Right Bin");
    // Makes the display differ from the loader's value, so that reading the loader again after the
    // restore would show.
    Button(dialog, kLeftArrow)->click();
    const int shown = Offset(dialog);
    const std::size_t frames = rig.FrameCount();
    Button(dialog, kRestore)->click();
    QCOMPARE(rig.OpcodesSince(frames), std::vector<int>{opcode::kRestoreFactoryOffsets});
    QCOMPARE(prompter_.messages.size(), std::size_t{1});
    QCOMPARE(prompter_.messages[0].caption, std::wstring(L"Calibrate Picker Positions"));
    QCOMPARE(prompter_.messages[0].text,
             std::wstring(L"You may have to turn the loader off and on again for the defaults "
                          L"to take effect"));
    QCOMPARE(prompter_.messages[0].buttons, Prompter::Buttons::kOk);
    QCOMPARE(prompter_.messages[0].icon, Prompter::Icon::kNone);
    // The stepped number stays on display, since the defaults may not be in force until the loader
    // restarts.
    QCOMPARE(Offset(dialog), shown);
  }

  void CalibrateDiscInPrinter() {
    VirtualRig rig(sim::LoaderModel::k4200);
    auto loader = rig.Connect();
    CalibratePositionsDialog dialog(*loader, prompter_);
    const std::size_t frames = rig.FrameCount();
    std::vector<int> before_prompt;
    // Records what had been sent when the operator was asked, which a look at the frames after the
    // click could not separate.
    prompter_.on_message = [&](const FakePrompter::Message&) {
      before_prompt = rig.OpcodesSince(frames);
    };
    Button(dialog, kCalibratePrinter)->click();
    // The tray is open before the operator is told to use it, and nothing else has been sent.
    QCOMPARE(before_prompt, std::vector<int>{opcode::kOpenPrinterTray});
    QCOMPARE(prompter_.messages.size(), std::size_t{1});
    QCOMPARE(prompter_.messages[0].caption, std::wstring(L"Calibrate Disc in Printer"));
    QCOMPARE(prompter_.messages[0].text, std::wstring(L"Place a disc in the printer"));
    QCOMPARE(prompter_.messages[0].icon, Prompter::Icon::kNone);
    QVERIFY(InOrder(
        rig.OpcodesSince(frames),
        {opcode::kOpenPrinterTray, opcode::kCalibrateDiscHeightAt, opcode::kClosePrinterTray}));
    // The parameter names the place: 2 for the printer here, 0 and 1 for the top and bottom drives
    // in the next test.
    QVERIFY(Contains(rig.FramesSince(frames), Frame(opcode::kCalibrateDiscHeightAt, 2)));
  }

  void CalibrateDiscInDrives_data() {
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("location");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("text");
    QTest::newRow("top") << int(kCalibrateTop) << 0 << "Calibrate Disc in Top Drive"
                         << "Place a disc in the top drive";
    QTest::newRow("bottom") << int(kCalibrateBottom) << 1 << "Calibrate Disc in Bottom Drive"
                            << "Place a disc in the bottom drive";
  }
  void CalibrateDiscInDrives() {
    QFETCH(int, button);
    QFETCH(int, location);
    QFETCH(QString, caption);
    QFETCH(QString, text);
    VirtualRig rig(sim::LoaderModel::k4200);
    auto loader = rig.Connect();
    CalibratePositionsDialog dialog(*loader, prompter_);
    // Looked up separately, so that the handle used by the dialog can be checked against the drive
    // at this location.
    const int drive = DriveIndexAtLocation(*loader, static_cast<std::uint32_t>(location));
    const std::size_t frames = rig.FrameCount();
    rig.library.calls.clear();
    std::size_t library_calls_at_prompt = 0;
    // Notes how many tray calls came before the prompt, which separates the opening from the
    // closing.
    prompter_.on_message = [&](const FakePrompter::Message&) {
      library_calls_at_prompt = rig.library.calls.size();
    };
    Button(dialog, button)->click();
    QCOMPARE(prompter_.messages.size(), std::size_t{1});
    QCOMPARE(prompter_.messages[0].caption, caption.toStdWString());
    QCOMPARE(prompter_.messages[0].text, text.toStdWString());
    QCOMPARE(library_calls_at_prompt, std::size_t{1});  // the tray was opened first
    // One opening and one closing, both on the same drive as checked below.
    QCOMPARE(rig.library.calls.size(), std::size_t{2});
    QCOMPARE(rig.library.calls[0].value, kDriveTrayOpen);
    QCOMPARE(rig.library.calls[1].value, kDriveTrayClose);
    QCOMPARE(rig.library.calls[0].handle, rig.library.calls[1].handle);
    // The low 16 bits of a drive handle hold its letter: 0x00010044 gives 0x44, which is D.
    QCOMPARE(wchar_t(rig.library.calls[0].handle & 0xFFFF), loader->GetDriveLetter(drive));
    const auto opcodes = rig.OpcodesSince(frames);
    // The printer tray is closed before any other command goes to the loader.
    QCOMPARE(opcodes.front(), int(opcode::kClosePrinterTray));
    QVERIFY(Contains(rig.FramesSince(frames),
                     Frame(opcode::kCalibrateDiscHeightAt, static_cast<std::uint8_t>(location))));
  }

  void CloseReturnsAHeldDisc() {
    VirtualRig rig(sim::LoaderModel::k4200);
    auto loader = rig.Connect();
    CalibratePositionsDialog dialog(*loader, prompter_);
    Choose(dialog, "Printer");
    Button(dialog, kSetOffset)->click();
    // The test means something only if a disc is really held at this point.
    QVERIFY(loader->IsDiscInPicker());
    const std::size_t frames = rig.FrameCount();
    Button(dialog, kClose)->click();
    // The disc goes back to the right bin and is dropped there. The extra parentheses keep the
    // macro from taking the comma in the list as the start of another argument.
    QCOMPARE(rig.OpcodesSince(frames), (std::vector<int>{opcode::kMoveToRightBin, kPickOrDrop}));
    QVERIFY(!loader->IsDiscInPicker());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
  }

  void CloseBoxAndEscapeLeaveAtOnce() {
    VirtualRig rig(sim::LoaderModel::k4200);
    auto loader = rig.Connect();
    CalibratePositionsDialog dialog(*loader, prompter_);
    Choose(dialog, "Printer");
    Button(dialog, kSetOffset)->click();
    // Made visible so that the check after the key press can show that it closed.
    dialog.show();
    const std::size_t frames = rig.FrameCount();
    QTest::keyClick(&dialog, Qt::Key_Escape);
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QVERIFY(!dialog.isVisible());
    // Unlike the Close button, Escape sends nothing, so the disc is still in the picker
    // afterwards.
    QCOMPARE(rig.FrameCount(), frames);
    QVERIFY(loader->IsDiscInPicker());
  }

  void SilentLoaderShowsZero() {
    VirtualRig rig(sim::LoaderModel::k4200);
    auto loader = rig.Connect();
    // Set after connecting, because detection needs a loader that answers, and before the dialog
    // opens, so that its first read fails as well.
    rig.loader.faults().silent = true;
    CalibratePositionsDialog dialog(*loader, prompter_);
    // The names are collected before the loop. The first one is already selected, so its 0 comes
    // from the opening of the dialog.
    for (const QString& item : Items(dialog)) {
      Choose(dialog, item);
      QCOMPARE(Offset(dialog), 0);
    }
    // A loader that does not answer must not raise a message while positions are only being
    // chosen.
    QVERIFY(prompter_.messages.empty());
  }

 private:
  // The dialog gets its answers from this object and the tests read the messages back from it, so
  // each dialog is given this same one.
  FakePrompter prompter_;
};

}  // namespace kestova::testing

// Creates the application object that widgets need before the first dialog is built, then runs the
// slots.
QTEST_MAIN(kestova::testing::CalibratePositionsDialogTest)
#include "CalibratePositionsDialogTest.moc"
