// The Qt view: templates build into their controls, user actions reach the logic once each, the
// logic's changes reach the controls; the pauses drop input; the prompter and the start-up box.
#include <qpa/qwindowsysteminterface.h>

#include <QAccessible>
#include <QComboBox>
#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <csignal>
#include <functional>
#include <string>
#include <vector>

#include "binding/LoaderWorker.h"
#include "binding/WorkerRobotLibrary.h"
#include "dialogs/CalibratePositionsDialog.h"
#include "dialogs/DriveConfigDialog.h"
#include "dialogs/MainDialog.h"
#include "fixtures/CalibrationDialogIds.h"
#include "fixtures/FakePrompter.h"
#include "fixtures/LatchedLibrary.h"
#include "fixtures/MainWindowIds.h"
#include "fixtures/WindowRigs.h"
#include "models/LoaderProfile.h"
#include "ui/WayOut.h"
#include "ui/qt/QtDialogLayout.h"
#include "ui/qt/QtPauses.h"
#include "ui/qt/QtPrompter.h"
#include "ui/qt/QtStartUpFailure.h"
#include "ui/qt/QtView.h"
#include "ui/qt/posix/EndSignals.h"

namespace kestova::testing {
namespace {

// A window logic that records what its view reports and does what the test asks.
class RecordingLogic final : public WindowLogic {
 public:
  explicit RecordingLogic(const DialogTemplate& dialog_template) : template_(dialog_template) {}

  const DialogTemplate& Template() const override { return template_; }
  void OnOpened(View& view) override {
    view_ = &view;
    ++opened;
    if (on_opened) on_opened(view);
  }
  void OnClicked(int id) override {
    clicks.push_back(id);
    if (on_click) on_click(id);
  }
  void OnSelectionChanged(int id) override { selections.push_back(id); }
  void OnCloseRequested() override {
    ++close_requests;
    if (close_on_request) view_->Close(kCancelCommandId);
  }
  bool IsBusy() const override { return busy; }

  View* view_ = nullptr;
  int opened = 0;
  std::vector<int> clicks;
  std::vector<int> selections;
  int close_requests = 0;
  bool close_on_request = false;
  bool busy = false;
  std::function<void(View&)> on_opened;
  std::function<void(int)> on_click;

 private:
  const DialogTemplate& template_;
};

// Row 0's location box of the drive dialog.
const int kDropDownId = DriveConfigDialog::LocationId(0);

QPoint CentreIn(const QWidget& window, const QWidget& control) {
  return control.mapTo(&window, control.rect().center());
}

// A click made through the window system's queue, as a real mouse's: delivered only when the
// application next processes its events.
void QueueClick(QWidget& window, const QWidget& control) {
  QWindow* handle = window.windowHandle();
  const QPointF local = CentreIn(window, control);
  const QPointF global = window.mapToGlobal(local.toPoint());
  QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::AsynchronousDelivery>(
      handle, local, global, Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress);
  QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::AsynchronousDelivery>(
      handle, local, global, Qt::NoButton, Qt::LeftButton, QEvent::MouseButtonRelease);
}

void ProcessEventsAFewTimes() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// Counts the paint events of the widgets it watches.
class PaintCounter final : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return QObject::eventFilter(watched, event);
  }
  int paints = 0;
};

// Shows the window and makes it the active one, so that its focus is the keyboard's.
bool ShowActive(QWidget& window) {
  window.show();
  QApplication::setActiveWindow(&window);
  window.activateWindow();
  return QTest::qWaitForWindowActive(&window);
}

// Answers the next message box that comes up as `answer` says: "escape" (the key), "close"
// (its close box), "enter" (the key); records its buttons.
struct BoxAnswerer {
  QString answer;
  QMessageBox::StandardButtons buttons;
  QString text;
  int boxes = 0;

  void Arm() {
    QTimer::singleShot(0, [this] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr) {
        Arm();
        return;
      }
      ++boxes;
      buttons = box->standardButtons();
      text = box->text();
      if (answer == QLatin1String("escape")) {
        QTest::keyClick(box, Qt::Key_Escape);
      } else if (answer == QLatin1String("close")) {
        box->close();
      } else {
        QTest::keyClick(box->focusWidget() != nullptr ? box->focusWidget() : box, Qt::Key_Return);
      }
    });
  }
};

// The robot-library calls and frames the virtual loader served since `first` trace entries.
std::size_t LoaderTrafficSince(const sim::VirtualLoader& loader, std::size_t first) {
  return loader.Trace().size() - first;
}

// What a screen reader reads of a control: the accessible interface's name, description, and
// the names of the labels that label it.
struct ReaderView {
  QString name;
  QString description;
  QStringList labels;
};
ReaderView ReadAsAScreenReader(QWidget* widget) {
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
  if (accessible == nullptr) return {};
  ReaderView seen{
      accessible->text(QAccessible::Name), accessible->text(QAccessible::Description), {}};
  for (const auto& [label, relation] : accessible->relations(QAccessible::Label)) {
    seen.labels << label->text(QAccessible::Name);
  }
  return seen;
}
// The names of a window's accessible children, in order.
QStringList AccessibleChildNames(QWidget* window) {
  QStringList names;
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(window);
  for (int i = 0; i < accessible->childCount(); ++i) {
    names << accessible->child(i)->text(QAccessible::Name);
  }
  return names;
}

// The rectangle a template control is laid out in, in pixels of the dialog font.
QRect ExpectedRect(const ControlTemplate& control) {
  const int height = control.kind == ControlKind::kDropDownList ? 13 : control.height;
  return DialogUnitsToPixels(QFontMetrics(DialogFont()), control.x, control.y, control.width,
                             height);
}

}  // namespace

class QtViewTest : public QObject {
  Q_OBJECT

 private slots:
  // x scales by a quarter of the average character width, y by an eighth of the font height.
  void DialogUnitsFollowTheFont() {
    QFont font = DialogFont();
    for (int points : {8, 16}) {
      font.setPointSize(points);
      const QFontMetrics metrics(font);
      const QRect small = DialogUnitsToPixels(metrics, 4, 8, 40, 16);
      QCOMPARE(small.y(), metrics.height());
      QCOMPARE(small.height(), 2 * metrics.height());
      QCOMPARE(small.width(), 10 * small.x());
      QVERIFY(small.x() > 0);
    }
    font.setPointSize(8);
    const int narrow = DialogUnitsToPixels(QFontMetrics(font), 0, 0, 100, 0).width();
    font.setPointSize(16);
    QVERIFY(DialogUnitsToPixels(QFontMetrics(font), 0, 0, 100, 0).width() > narrow);
  }

  // The windows take the desktop's font at its size, never below the templates' 8 points, and
  // grow with it: the layout in dialog units is the same, larger.
  void TheWindowsTakeTheDesktopsFont() {
    const QFont desktop = QApplication::font();
    QFont large = desktop;
    large.setPointSize(14);
    QApplication::setFont(large);
    const QSize large_size = TemplateSize(MainDialog::Table());
    RecordingLogic logic(MainDialog::Table());
    {
      QtView view(logic);
      QCOMPARE(view.font().pointSize(), 14);
      QCOMPARE(view.Control(kExit)->font().pointSize(), 14);
      QCOMPARE(view.Control(kExit)->geometry(), ExpectedRect(MainDialog::Table().controls.front()));
    }
    QFont small = desktop;
    small.setPointSize(6);
    QApplication::setFont(small);
    QCOMPARE(DialogFont().pointSize(), 8);
    const QSize eight_point_size = TemplateSize(MainDialog::Table());
    QFont pixels = desktop;
    pixels.setPixelSize(4);
    QApplication::setFont(pixels);
    QCOMPARE(DialogFont().pointSize(), 8);
    QApplication::setFont(desktop);
    QVERIFY(large_size.width() > eight_point_size.width() * 3 / 2);
    QVERIFY(large_size.height() > eight_point_size.height() * 3 / 2);
  }

  // Every control of each template exists at its id with its text and its rectangle; the
  // dialogs have a fixed size, the main window may only grow.
  void TemplatesBuild_data() {
    QTest::addColumn<int>("which");
    QTest::newRow("main window") << 0;
    QTest::newRow("offsets") << 1;
    QTest::newRow("drives") << 2;
  }
  void TemplatesBuild() {
    QFETCH(int, which);
    const DialogTemplate& table = which == 0   ? MainDialog::Table()
                                  : which == 1 ? CalibratePositionsDialog::Table()
                                               : DriveConfigDialog::Table();
    RecordingLogic logic(table);
    QtView view(logic);
    QCOMPARE(view.windowTitle(), QString::fromWCharArray(table.caption));
    int controls = 0;
    for (const ControlTemplate& control : table.controls) {
      if (control.id == kNoControlId) continue;
      ++controls;
      QWidget* widget = view.Control(control.id);
      QVERIFY2(widget != nullptr, qPrintable(QString::number(control.id)));
      if (control.kind == ControlKind::kText || control.kind == ControlKind::kCentredText) {
        // A one-line text may grow to show its last letter (a left-aligned one to the right),
        // never shrink or leave its place.
        const QRect expected = ExpectedRect(control);
        QVERIFY(widget->geometry().contains(expected));
        QCOMPARE(widget->height(), expected.height());
        if (control.kind == ControlKind::kText) QCOMPARE(widget->x(), expected.x());
      } else {
        QCOMPARE(widget->geometry(), ExpectedRect(control));
      }
      QCOMPARE(view.Text(control.id), std::wstring(control.text));
      QVERIFY(view.IsVisible(control.id));
      QVERIFY(view.IsEnabled(control.id));
    }
    QVERIFY(controls > 5);
    // Every one-line text shows the whole of itself, headings without an id too, and the offset
    // at its widest.
    if (which == 1) view.SetText(calibration::kOffset, L"-128");
    int texts = 0;
    for (const QLabel* label : view.findChildren<QLabel*>()) {
      if (label->wordWrap() || label->text().isEmpty() || label->text().contains(u'\n')) continue;
      ++texts;
      QVERIFY2(label->fontMetrics().horizontalAdvance(label->text()) <= label->width(),
               qPrintable(label->text()));
    }
    QVERIFY(texts > 0);
    // The template's size, and below it the room kept for the progress strip.
    const QSize size = TemplateSize(table);
    QCOMPARE(view.minimumSize().width(), size.width());
    QVERIFY(view.minimumSize().height() > size.height());
    if (table.frame == WindowFrame::kSizing) {
      QVERIFY(view.maximumSize().width() > size.width());
      view.show();
      view.resize(size.width() / 2, size.height() / 2);
      QVERIFY(view.width() >= size.width() && view.height() >= size.height());
    } else {
      QCOMPARE(view.maximumSize(), view.minimumSize());
    }
  }

  // Enter and keypad Enter press the focused button, as on the platform's own dialogs; with the
  // focus on a list or a drop-down list they press the template's default button.
  void EnterPressesTheFocusedButton_data() {
    QTest::addColumn<int>("which");
    QTest::addColumn<int>("focus");
    QTest::addColumn<int>("pressed");
    QTest::newRow("main window, Align Printhead")
        << 0 << int(kAlignPrinthead) << int(kAlignPrinthead);
    QTest::newRow("main window, Exit") << 0 << int(kExit) << int(kExit);
    QTest::newRow("offsets, <<") << 1 << int(calibration::kLeftArrow)
                                 << int(calibration::kLeftArrow);
    QTest::newRow("offsets, >>") << 1 << int(calibration::kRightArrow)
                                 << int(calibration::kRightArrow);
    QTest::newRow("offsets, the list") << 1 << int(calibration::kList) << int(kOkCommandId);
    QTest::newRow("drives, Cancel") << 2 << int(kCancelCommandId) << int(kCancelCommandId);
    QTest::newRow("drives, a location") << 2 << kDropDownId << int(kOkCommandId);
  }
  void EnterPressesTheFocusedButton() {
    QFETCH(int, which);
    QFETCH(int, focus);
    QFETCH(int, pressed);
    const DialogTemplate& table = which == 0   ? MainDialog::Table()
                                  : which == 1 ? CalibratePositionsDialog::Table()
                                               : DriveConfigDialog::Table();
    RecordingLogic logic(table);
    QtView view(logic);
    QVERIFY(ShowActive(view));
    view.Control(focus)->setFocus(Qt::TabFocusReason);
    QCOMPARE(QApplication::focusWidget(), view.Control(focus));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(logic.clicks, (std::vector<int>{pressed, pressed}));
  }

  // The window opens with its focus drawn, not only after the first Tab: the focused Exit looks
  // otherwise than once the focus has moved on. A list with the focus has a ring around it.
  void TheFocusShowsFromTheStart() {
    RecordingLogic main_logic(MainDialog::Table());
    QtView main_window(main_logic);
    QVERIFY(ShowActive(main_window));
    QCOMPARE(QApplication::focusWidget(), main_window.Control(kExit));
    const QImage focused = main_window.Control(kExit)->grab().toImage();
    main_window.Control(kAlignPrinthead)->setFocus(Qt::TabFocusReason);
    QVERIFY(main_window.Control(kExit)->grab().toImage() != focused);
    main_window.close();

    RecordingLogic logic(CalibratePositionsDialog::Table());
    QtView view(logic);
    view.SetItems(calibration::kList, {L"Left Bin", L"Right Bin"});
    view.Select(calibration::kList, 0);
    QVERIFY(ShowActive(view));
    QWidget* list = view.Control(calibration::kList);
    // The list's surroundings, where a ring would show.
    const QRect around = list->geometry().adjusted(-3, -3, 3, 3);
    view.Control(calibration::kLeftArrow)->setFocus(Qt::TabFocusReason);
    const QImage without = view.grab(around).toImage();
    list->setFocus(Qt::TabFocusReason);
    const QImage with = view.grab(around).toImage();
    // The row just above the list, outside it, is drawn over by the ring.
    int changed = 0;
    for (int x = 0; x < with.width(); ++x) changed += with.pixel(x, 1) != without.pixel(x, 1);
    QVERIFY(changed > with.width() / 2);
  }

  // Escape, the close box and Enter at the prompt before Align, Clean and Calibrate Disc Height,
  // each command started by the keyboard: OK and Cancel are offered, Escape and the close box
  // answer Cancel and nothing reaches the robot library or the loader; Enter goes on.
  void EscapeAtAPromptBacksOut_data() {
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("moves");
    for (int button : {kAlignPrinthead, kCleanPrinthead, kCalibrateDiscHeight}) {
      const QByteArray name = QByteArray::number(button);
      QTest::newRow(name + " escape") << button << "escape" << false;
      QTest::newRow(name + " close box") << button << "close" << false;
      QTest::newRow(name + " enter") << button << "enter" << true;
    }
  }
  void EscapeAtAPromptBacksOut() {
    QFETCH(int, button);
    QFETCH(QString, answer);
    QFETCH(bool, moves);
    VirtualRig rig(k4200Model);
    QtPrompter prompter;
    MainDialog logic(rig.Seams(), prompter);
    QVERIFY(logic.Initialize());
    QtView view(logic);
    view.Open();
    QVERIFY(ShowActive(view));
    const std::size_t before = rig.loader.Trace().size();
    BoxAnswerer box{answer, {}, {}, 0};
    box.Arm();
    view.Control(button)->setFocus(Qt::TabFocusReason);
    QTest::keyClick(view.Control(button), Qt::Key_Return);
    QCOMPARE(box.boxes, 1);
    QCOMPARE(box.buttons, QMessageBox::Ok | QMessageBox::Cancel);
    QCOMPARE(LoaderTrafficSince(rig.loader, before) > 0, moves);
    QVERIFY(!logic.IsBusy());
    QVERIFY(view.isVisible());
  }

  // The same at each disc-height calibration of the offsets dialog: after Cancel nothing more
  // reaches the loader than the tray opened for the disc.
  void EscapeAtACalibrationPromptBacksOut() {
    for (int button : {calibration::kCalibratePrinter, calibration::kCalibrateTop,
                       calibration::kCalibrateBottom}) {
      VirtualRig rig(k4200Model);
      auto loader = rig.Connect();
      QVERIFY(loader != nullptr);
      QtPrompter prompter;
      CalibratePositionsDialog logic(*loader, prompter);
      QtView view(logic);
      view.Open();
      QVERIFY(ShowActive(view));
      std::size_t at_prompt = 0;
      QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) return;
        at_prompt = rig.loader.Trace().size();
        QCOMPARE(box->standardButtons(), QMessageBox::Ok | QMessageBox::Cancel);
        QTest::keyClick(box, Qt::Key_Escape);
      });
      const std::size_t before = rig.loader.Trace().size();
      view.Control(button)->setFocus(Qt::TabFocusReason);
      QTest::keyClick(view.Control(button), Qt::Key_Return);
      QVERIFY2(at_prompt > before, qPrintable(QString::number(button)));
      QCOMPARE(rig.loader.Trace().size(), at_prompt);
      QVERIFY(!logic.IsBusy());
    }
  }

  // The screen reader's names of the offsets dialog: the list by what it holds, the offset by the
  // position it belongs to (and as it changes), the arrows by what they do to the value, which is
  // the other way round for the pick depth; the SE-3's hidden calibrations are not there.
  void AccessibleNamesOfTheOffsetsDialog() {
    VirtualRig rig(k4200Model);
    auto loader = rig.Connect();
    QVERIFY(loader != nullptr);
    FakePrompter prompter;
    CalibratePositionsDialog logic(*loader, prompter);
    QtView view(logic);
    view.Open();
    QVERIFY(ShowActive(view));
    const auto name = [&view](int id) { return ReadAsAScreenReader(view.Control(id)).name; };
    QCOMPARE(name(calibration::kList), QStringLiteral("Position"));
    const int shown = std::stoi(view.Text(calibration::kOffset));
    QCOMPARE(name(calibration::kOffset), QStringLiteral("Offset of Left Bin: %1").arg(shown));
    QCOMPARE(name(calibration::kLeftArrow), QStringLiteral("Increase offset"));
    QCOMPARE(name(calibration::kRightArrow), QStringLiteral("Decrease offset"));
    QTest::keyClick(view.Control(calibration::kLeftArrow), Qt::Key_Space);
    QCOMPARE(name(calibration::kOffset), QStringLiteral("Offset of Left Bin: %1").arg(shown + 1));
    // The visible texts stay the template's.
    QCOMPARE(view.Text(calibration::kLeftArrow), std::wstring(L"<<"));

    auto* list = qobject_cast<QListWidget*>(view.Control(calibration::kList));
    list->setFocus(Qt::TabFocusReason);
    QTest::keyClick(list, Qt::Key_End);
    QCOMPARE(view.Text(calibration::kList), std::wstring(L"Pick Depth"));
    QCOMPARE(name(calibration::kLeftArrow), QStringLiteral("Decrease offset"));
    QCOMPARE(name(calibration::kRightArrow), QStringLiteral("Increase offset"));
    QVERIFY(name(calibration::kOffset).startsWith(QStringLiteral("Offset of Pick Depth: ")));

    VirtualRig se3_rig(kSe3Model);
    auto se3 = se3_rig.Connect();
    QVERIFY(se3 != nullptr);
    CalibratePositionsDialog se3_logic(*se3, prompter);
    QtView se3_view(se3_logic);
    se3_view.Open();
    const QStringList children = AccessibleChildNames(&se3_view);
    QVERIFY(children.contains(QStringLiteral("Restore offsets to factory defaults")));
    QVERIFY(!children.contains(QStringLiteral("Calibrate Disc in Printer")));
    QVERIFY(!children.contains(QStringLiteral("Shallower")));
  }

  // The drive dialog: each row's drop-down list and tray button by its drive, the drop-down list
  // labelled by its row's label; the rows beyond the drive count are not there.
  void AccessibleNamesOfTheDriveDialog() {
    VirtualRig rig(k4200Model);
    auto loader = rig.Connect();
    QVERIFY(loader != nullptr);
    QCOMPARE(loader->GetDriveCount(), 2u);
    FakePrompter prompter;
    DriveConfigDialog logic(*loader, prompter);
    QtView view(logic);
    view.Open();
    for (int row = 0; row < 2; ++row) {
      const QString drive = QString(QChar(loader->GetDriveLetter(row))).toUpper() + ':';
      const ReaderView box = ReadAsAScreenReader(view.Control(DriveConfigDialog::LocationId(row)));
      QCOMPARE(box.description, QStringLiteral("Location of drive ") + drive);
      QCOMPARE(box.labels,
               QStringList{QString::fromStdWString(view.Text(DriveConfigDialog::LabelId(row)))});
      QVERIFY(box.labels.first().startsWith(drive + ' '));
      QCOMPARE(ReadAsAScreenReader(view.Control(DriveConfigDialog::TrayButtonId(row))).name,
               QStringLiteral("Open or close drive ") + drive);
    }
    const QStringList children = AccessibleChildNames(&view);
    QVERIFY(!children.contains(QStringLiteral("Static")));
    QCOMPARE(children.count(QStringLiteral("Open/Close")), 0);
    // Drive, Location, two rows of three, OK, Cancel.
    QCOMPARE(children.size(), 10);
  }

  // The progress strip is read by the command it shows, and is not there while nothing runs.
  void TheProgressStripIsNamedWithItsCommand() {
    RecordingLogic logic(MainDialog::Table());
    QtView view(logic);
    QtProgressDisplay display;
    CommandProgress progress(&display);
    QString strip_name, bar_name;
    QStringList during, after;
    QTimer::singleShot(0, &view, [&] {
      progress.Begin(L"Aligning printhead");
      auto* strip = view.findChild<QWidget*>(QStringLiteral("progress"));
      strip_name = ReadAsAScreenReader(strip).name;
      bar_name = ReadAsAScreenReader(strip->findChild<QProgressBar*>()).name;
      during = AccessibleChildNames(&view);
      progress.End();
      after = AccessibleChildNames(&view);
      view.Close(0);
    });
    const QStringList before = AccessibleChildNames(&view);
    view.Run();
    QCOMPARE(strip_name, QStringLiteral("Aligning printhead"));
    QCOMPARE(bar_name, QStringLiteral("Aligning printhead"));
    QVERIFY(during.contains(QStringLiteral("Aligning printhead")));
    QCOMPARE(after, before);
    QCOMPARE(before.size(), 8);
    QVERIFY(before.contains(QStringLiteral("Exit")));
  }

  void TheLogicsChangesReachTheControls() {
    RecordingLogic logic(DriveConfigDialog::Table());
    QtView view(logic);
    view.Open();
    QCOMPARE(logic.opened, 1);
    view.SetText(1005, L"E: Recorder");
    QCOMPARE(qobject_cast<QLabel*>(view.Control(1005))->text(), QStringLiteral("E: Recorder"));
    view.Enable(1007, false);
    QVERIFY(!view.Control(1007)->isEnabled());
    QVERIFY(!view.IsEnabled(1007));
    view.Show(1008, false);
    QVERIFY(view.Control(1008)->isHidden());
    QVERIFY(!view.IsVisible(1008));
    view.SetItems(kDropDownId, {L"Non Robotic", L"Robotic"});
    view.Select(kDropDownId, 1);
    auto* box = qobject_cast<QComboBox*>(view.Control(kDropDownId));
    QCOMPARE(box->count(), 2);
    QCOMPARE(box->currentText(), QStringLiteral("Robotic"));
    QCOMPARE(view.Selection(kDropDownId), 1);
    QCOMPARE(view.Items(kDropDownId), (std::vector<std::wstring>{L"Non Robotic", L"Robotic"}));
    // Changes the logic makes are not reported back to it.
    QVERIFY(logic.selections.empty());
    // The user's choice is.
    box->setCurrentIndex(0);
    QCOMPARE(logic.selections, std::vector<int>{kDropDownId});
  }

  void ClicksEscapeAndTheCloseBoxReachTheLogic() {
    RecordingLogic logic(MainDialog::Table());
    QtView view(logic);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QTest::mouseClick(view.Control(kAlignPrinthead), Qt::LeftButton);
    QCOMPARE(logic.clicks, std::vector<int>{kAlignPrinthead});
    QTest::keyClick(&view, Qt::Key_Escape);
    QCOMPARE(logic.close_requests, 1);
    view.close();
    QCOMPARE(logic.close_requests, 2);
    // The window stays until its logic closes it.
    QVERIFY(view.isVisible());
    // A busy window reports neither.
    logic.busy = true;
    QTest::mouseClick(view.Control(kExit), Qt::LeftButton);
    view.close();
    QCOMPARE(logic.clicks.size(), std::size_t{1});
    QCOMPARE(logic.close_requests, 2);
    logic.busy = false;
    logic.close_on_request = true;
    QTimer::singleShot(0, &view, [&view] { view.close(); });
    QCOMPARE(view.Run(), int(kCancelCommandId));
    QVERIFY(!view.isVisible());
  }

  // A plain click, a double click and the keys each report one choice; a click on the item
  // already chosen reports it again.
  void EveryWayOfChoosingReportsOnce() {
    RecordingLogic logic(CalibratePositionsDialog::Table());
    QtView view(logic);
    view.SetItems(calibration::kList,
                  {L"Left Bin", L"Right Bin", L"Printer", L"Recorder", L"Pick Depth"});
    view.Select(calibration::kList, 0);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    auto* list = qobject_cast<QListWidget*>(view.Control(calibration::kList));
    auto centre = [list](int row) { return list->visualItemRect(list->item(row)).center(); };

    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, centre(2));
    QCOMPARE(logic.selections.size(), std::size_t{1});
    QCOMPARE(view.Selection(calibration::kList), 2);
    QCOMPARE(view.Text(calibration::kList), std::wstring(L"Printer"));

    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, centre(2));
    QCOMPARE(logic.selections.size(), std::size_t{2});

    // A double click on another item: press, release, the double-click press, release.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, centre(3));
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, centre(3));
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, centre(3));
    QCOMPARE(logic.selections.size(), std::size_t{3});
    QCOMPARE(view.Selection(calibration::kList), 3);

    list->setFocus();
    QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(logic.selections.size(), std::size_t{4});
    QCOMPARE(view.Selection(calibration::kList), 4);
    QCOMPARE(logic.selections, std::vector<int>(4, calibration::kList));
  }

  // One mouse click on "Printer", then "Set offset and move to": the printer's parameter (12) is
  // written, not that of the position chosen before.
  void OneClickChoosesThePositionThatIsWritten() {
    VirtualRig rig(k4200Model);
    auto loader = rig.Connect();
    QVERIFY(loader != nullptr);
    FakePrompter prompter;
    CalibratePositionsDialog logic(*loader, prompter);
    QtView view(logic);
    view.Open();
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    auto* list = qobject_cast<QListWidget*>(view.Control(calibration::kList));
    const auto printer = list->findItems(QStringLiteral("Printer"), Qt::MatchExactly);
    QCOMPARE(printer.size(), 1);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(printer.first()).center());
    QCOMPARE(logic.position(), Printer);
    const std::size_t frames = rig.FrameCount();
    QTest::mouseClick(view.Control(calibration::kSetOffset), Qt::LeftButton);
    std::vector<int> parameters;
    for (const auto& frame : rig.FramesSince(frames)) {
      if (frame.size() > 3 && frame[2] == opcode::kSetParameter4200) parameters.push_back(frame[3]);
    }
    QCOMPARE(parameters, std::vector<int>{12});
  }

  // Input that arrives while a command runs is dropped, whether the command was pausing at the
  // time or blocked elsewhere; none of it is acted on after the command.
  void InputDuringACommandIsDroppedNotReplayed() {
    RecordingLogic logic(MainDialog::Table());
    QtView view(logic);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QtPauses pauses;
    for (bool pausing : {true, false}) {
      logic.clicks.clear();
      logic.close_requests = 0;
      logic.on_click = [&](int id) {
        if (id != kAlignPrinthead) return;
        logic.busy = true;
        QueueClick(view, *view.Control(kExit));
        QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::AsynchronousDelivery>(
            view.windowHandle());
        if (pausing) pauses.Pause(Pauses::Duration{0});
        logic.busy = false;
      };
      QTest::mouseClick(view.Control(kAlignPrinthead), Qt::LeftButton);
      ProcessEventsAFewTimes();
      QCOMPARE(logic.clicks, std::vector<int>{kAlignPrinthead});
      QCOMPARE(logic.close_requests, 0);
    }
    // Input after the command is the user's again.
    logic.on_click = nullptr;
    QueueClick(view, *view.Control(kExit));
    ProcessEventsAFewTimes();
    QCOMPARE(logic.clicks, (std::vector<int>{kAlignPrinthead, kExit}));
  }

  // While a loader call is blocked on the worker, the main window keeps painting and drops the
  // operator's input (here a click on Exit and a close request); when the call returns, the
  // command carries on with the call's answer.
  void WindowLivesWhileALoaderCallIsBlocked() {
    VirtualPauses pauses;
    LatchedLibrary library;
    library.system_action_result = 0x20000031;
    library.error_texts[0x20000031] = L"Printhead carriage stalled";
    ScriptedUsbPrintBus bus{pauses};
    LoaderPortList ports;
    QtEventPump pump;
    LoaderWorker worker(pump);
    WorkerRobotLibrary through(library, worker);
    FakePrompter prompter;
    MainDialog logic(LoaderSeams{&through, &pauses, &bus, &ports}, prompter);
    QVERIFY(logic.Initialize());
    QtView view(logic);
    view.Open();
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    PaintCounter counter;
    view.Control(kIdText)->installEventFilter(&counter);

    int paints_while_blocked = -1;
    bool released_by_watchdog = false;
    int ticks = 0;
    QTimer step;
    QObject::connect(&step, &QTimer::timeout, [&] {
      ++ticks;
      if (!library.entered) return;
      if (paints_while_blocked < 0) {
        paints_while_blocked = counter.paints;
        view.Control(kIdText)->update();
        QueueClick(view, *view.Control(kExit));
        QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::AsynchronousDelivery>(
            view.windowHandle());
        return;
      }
      if (counter.paints > paints_while_blocked || ticks > 500) {
        released_by_watchdog = counter.paints <= paints_while_blocked;
        paints_while_blocked = counter.paints - paints_while_blocked;
        step.stop();
        library.Release();
      }
    });
    step.start(5);
    QTest::mouseClick(view.Control(kAlignPrinthead), Qt::LeftButton);
    ProcessEventsAFewTimes();

    QVERIFY(!released_by_watchdog);
    QVERIFY(paints_while_blocked > 0);
    QVERIFY(view.isVisible());
    QCOMPARE(library.CountCalls("Destroy"), 0);
    QCOMPARE(prompter.Texts(),
             (std::vector<std::wstring>{
                 L"Ensure that there are discs in the input bin and close the cover",
                 L"Align printhead operation failed - Printhead carriage stalled"}));
    QVERIFY(!logic.IsBusy());
  }

  // A running command shows in a strip below the template's controls, which keep their places:
  // its name with a busy bar, then a bar over a known wait; the strip goes when the command ends.
  void ProgressStripShowsBelowTheTemplateWhileACommandRuns() {
    RecordingLogic logic(MainDialog::Table());
    QtView view(logic);
    QtProgressDisplay display;
    CommandProgress progress(&display);
    QRect exit_before, exit_during, strip_during;
    int height_before = 0, height_during = 0, height_after = 0, busy_maximum = -1,
        wait_maximum = -1;
    QString name, wait_text;
    bool shown_after = true;
    QTimer::singleShot(0, &view, [&] {
      exit_before = view.Control(kExit)->geometry();
      height_before = view.height();
      progress.Begin(L"Aligning printhead");
      auto* strip = view.findChild<QWidget*>(QStringLiteral("progress"));
      auto* bar = strip->findChild<QProgressBar*>();
      name = strip->findChild<QLabel*>()->text();
      busy_maximum = bar->maximum();
      progress.OnPause(Pauses::Duration{15000});
      wait_maximum = bar->maximum();
      wait_text = bar->text();
      exit_during = view.Control(kExit)->geometry();
      strip_during = strip->geometry();
      height_during = view.height();
      progress.End();
      shown_after = view.ProgressShown();
      height_after = view.height();
      view.Close(0);
    });
    view.Run();
    QCOMPARE(name, QStringLiteral("Aligning printhead"));
    QCOMPARE(busy_maximum, 0);
    QCOMPARE(wait_maximum, 15000);
    QCOMPARE(wait_text, QStringLiteral("0 s of 15 s"));
    QCOMPARE(exit_during, exit_before);
    QVERIFY(strip_during.top() >= exit_before.bottom());
    QVERIFY(height_during >= strip_during.bottom());
    // The window keeps its size: the strip has its room from the start.
    QCOMPARE(height_during, height_before);
    QVERIFY(!shown_after);
    QCOMPARE(height_after, height_before);
  }

  // The operator enlarges the main window: its controls and the strip stay together, centred in
  // the larger window.
  void ControlsStayCentredInAnEnlargedWindow() {
    RecordingLogic logic(MainDialog::Table());
    QtView view(logic);
    QtProgressDisplay display;
    CommandProgress progress(&display);
    QRect exit_before, exit_after, strip_before, strip_after;
    QSize size_before, size_after;
    QTimer::singleShot(0, &view, [&] {
      auto* strip = view.findChild<QWidget*>(QStringLiteral("progress"));
      progress.Begin(L"Aligning printhead");
      exit_before = view.Control(kExit)->geometry();
      strip_before = strip->geometry();
      size_before = view.size();
      view.resize(view.width() + 200, view.height() + 100);
      QCoreApplication::processEvents();
      exit_after = view.Control(kExit)->geometry();
      strip_after = strip->geometry();
      size_after = view.size();
      progress.End();
      view.Close(0);
    });
    view.Run();
    const QPoint grown(size_after.width() - size_before.width(),
                       size_after.height() - size_before.height());
    QVERIFY(grown.x() > 0 && grown.y() > 0);
    QCOMPARE(exit_after, exit_before.translated(grown.x() / 2, grown.y() / 2));
    QCOMPARE(strip_after, strip_before.translated(grown.x() / 2, grown.y() / 2));
  }

  // A robot-library call that has not answered for a minute: the strip says so, for how long and
  // the way on, and Escape or the close box, dropped while the command runs, now asks whether to
  // end: No keeps waiting, Yes ends the process (here: asks the seam to).
  void ACloseRequestDuringAnUnansweredCallAsksToEnd() {
    VirtualPauses pauses;
    VirtualPauses clock;
    LatchedLibrary library;
    ScriptedUsbPrintBus bus{pauses};
    LoaderPortList ports;
    FakePrompter prompter;
    prompter.answers = {Prompter::Answer::kOk, Prompter::Answer::kNo, Prompter::Answer::kYes};
    QtProgressDisplay display;
    CommandProgress progress(&display);
    prompter.SetProgress(&progress);
    std::vector<int> ended;
    WayOut way_out(prompter, &progress, L"Kestova Utilities", [&](int code) {
      ended.push_back(code);
      library.Release();
    });
    QtEventPump pump;
    LoaderWorker worker(pump, &clock, &way_out);
    WorkerRobotLibrary through(library, worker);
    MainDialog logic(LoaderSeams{&through, &pauses, &bus, &ports}, prompter);
    QVERIFY(logic.Initialize());
    QtView view(logic);

    QString strip_text;
    std::size_t asked_before_a_minute = 0;
    int step_number = 0;
    QTimer step;
    QObject::connect(&step, &QTimer::timeout, [&] {
      if (!library.entered) return;
      auto* strip = view.findChild<QWidget*>(QStringLiteral("progress"));
      switch (step_number++) {
        case 0:
          clock.Elapse(std::chrono::seconds(59));
          QTest::keyClick(&view, Qt::Key_Escape);
          break;
        case 1:
          asked_before_a_minute = prompter.messages.size();
          clock.Elapse(std::chrono::seconds(16));
          break;
        case 2:
          strip_text = strip->findChild<QLabel*>()->text();
          QTest::keyClick(&view, Qt::Key_Escape);
          break;
        case 3:
          QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::AsynchronousDelivery>(
              view.windowHandle());
          break;
        default:
          if (step_number > 400) library.Release();
      }
    });
    bool visible_after = false;
    QTimer::singleShot(0, &view, [&] {
      step.start(5);
      QTest::mouseClick(view.Control(kAlignPrinthead), Qt::LeftButton);
      step.stop();
      visible_after = view.isVisible();
      view.Close(0);
    });
    view.Run();

    QCOMPARE(strip_text, QStringLiteral("Robot library silent 75 s: close to end"));
    QCOMPARE(asked_before_a_minute, std::size_t{1});
    QCOMPARE(ended, std::vector<int>{WayOut::kExitUnanswered});
    const std::wstring question =
        L"The robot library has not answered for 75 s. End Kestova Utilities now? The loader may "
        L"need to be switched off and on.";
    QCOMPARE(prompter.Texts(),
             (std::vector<std::wstring>{
                 L"Ensure that there are discs in the input bin and close the cover", question,
                 question}));
    QCOMPARE(prompter.messages[1].buttons, Prompter::Buttons::kYesNo);
    QCOMPARE(prompter.messages[1].caption, std::wstring(L"Kestova Utilities"));
    QVERIFY(visible_after);
  }

  // A close request while a command runs (its call answering in time): the strip says that the
  // window closes when the command is done, and when it is done the window closes as Exit does.
  void ACloseRequestDuringACommandClosesWhenItIsDone() {
    VirtualPauses pauses;
    VirtualPauses clock;
    LatchedLibrary library;
    ScriptedUsbPrintBus bus{pauses};
    LoaderPortList ports;
    FakePrompter prompter;
    QtProgressDisplay display;
    CommandProgress progress(&display);
    prompter.SetProgress(&progress);
    WayOut way_out(prompter, &progress, L"Kestova Utilities", [](int) { QFAIL("ended at once"); });
    way_out.SetCloseWhenDoneHandler([] { QtView::Innermost()->CloseWhenDone(); });
    QtEventPump pump;
    LoaderWorker worker(pump, &clock, &way_out);
    WorkerRobotLibrary through(library, worker);
    MainDialog logic(LoaderSeams{&through, &pauses, &bus, &ports}, prompter);
    QVERIFY(logic.Initialize());
    QtView view(logic);

    QString strip_text;
    bool open_while_running = false;
    int step_number = 0;
    QTimer step;
    QObject::connect(&step, &QTimer::timeout, [&] {
      if (!library.entered) return;
      auto* strip = view.findChild<QWidget*>(QStringLiteral("progress"));
      switch (step_number++) {
        case 0:
          QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::AsynchronousDelivery>(
              view.windowHandle());
          break;
        case 1:
          strip_text = strip->findChild<QLabel*>()->text();
          open_while_running = view.isVisible();
          library.Release();
          break;
        default:
          // A window that stays open fails here instead of waiting for ever.
          if (step_number > 400) view.Close(-5);
      }
    });
    QTimer::singleShot(0, &view, [&] {
      step.start(5);
      QTest::mouseClick(view.Control(kAlignPrinthead), Qt::LeftButton);
    });
    const int result = view.Run();
    step.stop();

    QCOMPARE(strip_text,
             QStringLiteral("Kestova Utilities closes when Aligning printhead is done"));
    QVERIFY(open_while_running);
    // The alignment ran to its end, then the window went as Exit makes it go.
    QCOMPARE(result, int(kCancelCommandId));
    QVERIFY(library.CountCalls("GetRobotStatus") > 0);
    QCOMPARE(library.CountCalls("Destroy"), 1);
    QCOMPARE(prompter.Texts(),
             std::vector<std::wstring>{
                 L"Ensure that there are discs in the input bin and close the cover"});
  }

  // The same for a close request during a pause of the command (the wait after a printhead
  // action runs on the window's thread): taken by the way out, the window closes when done.
  void ACloseRequestDuringAPauseClosesWhenTheCommandIsDone() {
    FakePrompter unused;
    WayOut way_out(unused, nullptr, L"Kestova Utilities", [](int) {});
    way_out.SetCloseWhenDoneHandler([] { QtView::Innermost()->CloseWhenDone(); });
    RecordingLogic logic(MainDialog::Table());
    logic.close_on_request = true;
    QtPauses pauses;
    QString strip_text;
    QtView view(logic);
    logic.on_click = [&](int) {
      logic.busy = true;
      view.ShowProgress(L"Cleaning printhead", Pauses::Duration{15000});
      QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::AsynchronousDelivery>(
          view.windowHandle());
      pauses.Pause(Pauses::Duration{0});
      strip_text =
          view.findChild<QWidget*>(QStringLiteral("progress"))->findChild<QLabel*>()->text();
      logic.busy = false;
    };
    QTimer::singleShot(0, &view,
                       [&] { QTest::mouseClick(view.Control(kCleanPrinthead), Qt::LeftButton); });
    QTimer::singleShot(2000, &view, [&] { view.Close(-5); });
    QCOMPARE(view.Run(), int(kCancelCommandId));
    QCOMPARE(strip_text,
             QStringLiteral("Kestova Utilities closes when Cleaning printhead is done"));
    QCOMPARE(logic.close_requests, 1);
  }

  // Before the main window exists the unanswered call shows in a small window of its own; in a
  // window that runs, in its strip, on one line that fits its width, in place of the bar.
  void AnUnansweredCallShowsWithOrWithoutAWindow() {
    QtProgressDisplay display;
    display.ShowUnanswered(L"Robot library silent 61 s: close to end");
    QWidget* small = display.UnansweredWindow();
    QVERIFY(small != nullptr);
    QVERIFY(small->isVisible());
    QCOMPARE(small->windowTitle(), QCoreApplication::applicationName());
    QCOMPARE(small->findChild<QLabel*>()->text(),
             QStringLiteral("Robot library silent 61 s: close to end"));
    display.HideUnanswered();
    QCOMPARE(display.UnansweredWindow(), nullptr);

    RecordingLogic logic(MainDialog::Table());
    QtView view(logic);
    CommandProgress progress(&display);
    bool bar_shown = true, small_shown = true, wraps = true, fits = false;
    QString text;
    int strip_height = 0, busy_strip_height = 0;
    QTimer::singleShot(0, &view, [&] {
      auto* strip = view.findChild<QWidget*>(QStringLiteral("progress"));
      progress.Begin(L"Aligning printhead");
      busy_strip_height = strip->height();
      progress.ShowUnanswered(WayOut::UnansweredText(std::chrono::seconds(75)));
      small_shown = display.UnansweredWindow() != nullptr;
      bar_shown = strip->findChild<QProgressBar*>()->isVisible();
      auto* label = strip->findChild<QLabel*>();
      text = label->text();
      wraps = label->wordWrap();
      fits = label->fontMetrics().horizontalAdvance(text) <= strip->width();
      strip_height = strip->height();
      progress.Answered();
      text += QStringLiteral("|") + strip->findChild<QLabel*>()->text();
      progress.End();
      view.Close(0);
    });
    view.Run();
    QVERIFY(!small_shown);
    QVERIFY(!bar_shown);
    QVERIFY(!wraps);
    QVERIFY(fits);
    QCOMPARE(strip_height, busy_strip_height);
    QCOMPARE(text, QStringLiteral("Robot library silent 75 s: close to end|Aligning printhead"));
  }

  // The end that cannot be refused, arriving while the alignment's action runs: the action
  // finishes, the command stops before its next call without a failure box, and the window's
  // run ends with ProgramEnding for the main window's run to end the library.
  void TheProgramsEndStopsTheRunningCommandAndItsWindow() {
    VirtualPauses pauses;
    LatchedLibrary library;
    ScriptedUsbPrintBus bus{pauses};
    LoaderPortList ports;
    FakePrompter prompter;
    WayOut way_out(prompter, nullptr, L"Kestova Utilities", [](int) { QFAIL("ended at once"); });
    way_out.SetEndHandler([] { QtView::EndWindows(); });
    QtEventPump pump;
    LoaderWorker worker(pump, &pauses, &way_out);
    WorkerRobotLibrary through(library, worker);
    MainDialog logic(LoaderSeams{&through, &pauses, &bus, &ports}, prompter);
    QVERIFY(logic.Initialize());
    QtView view(logic);
    QTimer step;
    QObject::connect(&step, &QTimer::timeout, [&] {
      if (!library.entered) return;
      step.stop();
      way_out.RequestEnd(143);
      library.Release();
    });
    QTimer::singleShot(0, &view, [&] {
      step.start(5);
      QTest::mouseClick(view.Control(kAlignPrinthead), Qt::LeftButton);
    });
    bool ending = false;
    try {
      view.Run();
    } catch (const ProgramEnding&) {
      ending = true;
    }
    QVERIFY(ending);
    QVERIFY(!view.isVisible());
    QCOMPARE(library.CountCalls("SystemAction"), 1);
    QCOMPARE(library.CountCalls("GetRobotStatus"), 0);
    QCOMPARE(prompter.Texts(),
             std::vector<std::wstring>{
                 L"Ensure that there are discs in the input bin and close the cover"});
    QCOMPARE(logic.loader()->GetLastErrorText(), std::wstring());
  }

  // The end arriving while a box is up: the box gives its refusing answer, and the window ends
  // once the handler that showed it returns; a window asked to run afterwards does not appear.
  void TheProgramsEndClosesBoxesAndIdleWindows() {
    FakePrompter unused;
    WayOut way_out(unused, nullptr, L"Kestova Utilities", [](int) {});
    way_out.SetEndHandler([] { QtView::EndWindows(); });
    QtPrompter prompter;
    RecordingLogic logic(MainDialog::Table());
    std::vector<Prompter::Answer> answers;
    logic.on_click = [&](int) {
      QTimer::singleShot(0, [&] { way_out.RequestEnd(130); });
      answers.push_back(prompter.ShowMessage(L"Kestova Utilities", L"Failed to find any robots",
                                             Prompter::Buttons::kRetryCancel,
                                             Prompter::Icon::kNone));
      answers.push_back(prompter.ShowMessage(L"Kestova Utilities", L"Asked after the end",
                                             Prompter::Buttons::kRetryCancel,
                                             Prompter::Icon::kNone));
    };
    QtView view(logic);
    QTimer::singleShot(0, &view,
                       [&] { QTest::mouseClick(view.Control(kAlignPrinthead), Qt::LeftButton); });
    bool ending = false;
    try {
      view.Run();
    } catch (const ProgramEnding&) {
      ending = true;
    }
    QVERIFY(ending);
    QCOMPARE(answers,
             (std::vector<Prompter::Answer>{Prompter::Answer::kCancel, Prompter::Answer::kCancel}));

    RecordingLogic later(MainDialog::Table());
    QtView later_view(later);
    ending = false;
    try {
      later_view.Run();
    } catch (const ProgramEnding&) {
      ending = true;
    }
    QVERIFY(ending);
    QCOMPARE(later.opened, 0);

    // Nor the way out's own question: a call that hangs on the way out ends the process of itself.
    bool shown = false;
    QTimer::singleShot(0, [&] {
      shown = QApplication::activeModalWidget() != nullptr;
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) box->reject();
    });
    QCOMPARE(prompter.ShowMessage(L"Kestova Utilities", L"End Kestova Utilities now?",
                                  Prompter::Buttons::kYesNo, Prompter::Icon::kWarning),
             Prompter::Answer::kCancel);
    QVERIFY(!shown);
  }

  // The end arriving while nothing runs in the window: it ends at once, its logic not asked.
  void AnIdleWindowEndsAtOnce() {
    FakePrompter unused;
    WayOut way_out(unused, nullptr, L"Kestova Utilities", [](int) {});
    way_out.SetEndHandler([] { QtView::EndWindows(); });
    RecordingLogic logic(MainDialog::Table());
    QtView view(logic);
    QTimer::singleShot(0, &view, [&] { way_out.RequestEnd(143); });
    bool ending = false;
    try {
      view.Run();
    } catch (const ProgramEnding&) {
      ending = true;
    }
    QVERIFY(ending);
    QCOMPARE(logic.close_requests, 0);
  }

  // SIGTERM reaches the window's thread as a call, not as the end of the process.
  void EndSignalsReachTheWindowsThread() {
    std::vector<int> heard;
    {
      EndSignals end_signals([&heard](int signal) { heard.push_back(signal); });
      QVERIFY(end_signals.Listening());
      std::raise(SIGTERM);
      std::raise(SIGHUP);
      QTRY_COMPARE(heard.size(), std::size_t{2});
    }
    QCOMPARE(heard, (std::vector<int>{SIGTERM, SIGHUP}));
  }

  // A long caption over a short text is not cut off.
  void MessageBoxIsWideEnoughForItsCaption() {
    const QString caption =
        QStringLiteral("Calibrate Disc in Bottom Drive - a caption that is long");
    int width = 0;
    QTimer::singleShot(0, [&width] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr) return;
      width = box->width();
      box->accept();
    });
    QtPrompter prompter;
    prompter.ShowMessage(caption.toStdWString(), L"Ok", Prompter::Buttons::kOk,
                         Prompter::Icon::kNone);
    // The caption in a bold title font, beside an icon and a close box.
    QFont title_font = QApplication::font();
    title_font.setBold(true);
    QVERIFY2(width >= QFontMetrics(title_font).horizontalAdvance(caption) + 64,
             qPrintable(QString::number(width)));
  }

  void WindowSystemAvailability_data() {
    QTest::addColumn<QString>("platform");  // "-": unset
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("wayland");
    QTest::addColumn<bool>("socket_exists");
    QTest::addColumn<bool>("available");
    // The toolkit would open a display by itself and none is there.
    QTest::addColumn<bool>("no_display");
    QTest::newRow("local X") << "-"
                             << ":0"
                             << "-" << true << true << false;
    QTest::newRow("X server gone") << "-"
                                   << ":7.0"
                                   << "-" << false << false << true;
    QTest::newRow("remote X") << "-"
                              << "host:10.0"
                              << "-" << false << true << false;
    QTest::newRow("nothing") << "-"
                             << "-"
                             << "-" << false << false << true;
    QTest::newRow("empty display") << "-"
                                   << ""
                                   << "-" << false << false << true;
    QTest::newRow("wayland session") << "-"
                                     << "-"
                                     << "wayland-0" << false << true << false;
    QTest::newRow("offscreen") << "offscreen"
                               << ":0"
                               << "-" << true << false << false;
    QTest::newRow("minimal") << "minimal"
                             << ":0"
                             << "-" << true << false << false;
    QTest::newRow("xcb without display") << "xcb"
                                         << "-"
                                         << "wayland-0" << false << false << true;
    QTest::newRow("wayland asked") << "wayland"
                                   << ":0"
                                   << "-" << true << false << true;
    QTest::newRow("list, offscreen first") << "offscreen;xcb"
                                           << ":0"
                                           << "-" << true << false << false;
  }
  void WindowSystemAvailability() {
    QFETCH(QString, platform);
    QFETCH(QString, display);
    QFETCH(QString, wayland);
    QFETCH(bool, socket_exists);
    QFETCH(bool, available);
    QFETCH(bool, no_display);
    const QByteArray p = platform.toUtf8(), d = display.toUtf8(), w = wayland.toUtf8();
    auto arg = [](const QString& text, const QByteArray& bytes) {
      return text == "-" ? nullptr : bytes.constData();
    };
    std::vector<std::string> asked;
    const bool result = WindowSystemAvailable(arg(platform, p), arg(display, d), arg(wayland, w),
                                              [&](const std::string& path) {
                                                asked.push_back(path);
                                                return socket_exists;
                                              });
    QCOMPARE(result, available);
    QCOMPARE(NoDisplayFound(arg(platform, p), arg(display, d), arg(wayland, w),
                            [&](const std::string&) { return socket_exists; }),
             no_display);
    if (display == ":7.0" && platform == "-") {
      QCOMPARE(asked, std::vector<std::string>{"/tmp/.X11-unix/X7"});
    }
  }

  void StartUpFailureIsShownInABox() {
    QString caption;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr) return;
      caption = box->windowTitle();
      text = box->text();
      icon = box->icon();
      box->accept();
    });
    int argc = 1;
    char name[] = "kestova-utilities";
    char* argv[] = {name, nullptr};
    ShowStartUpFailure(argc, argv, L"Kestova Utilities", L"cannot load the robot library 'x'");
    QCOMPARE(caption, QStringLiteral("Kestova Utilities"));
    QCOMPARE(text, QStringLiteral("cannot load the robot library 'x'"));
    QCOMPARE(icon, QMessageBox::Warning);
  }
};

}  // namespace kestova::testing

QTEST_MAIN(kestova::testing::QtViewTest)
#include "QtViewTest.moc"
