#include "ui/qt/QtView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QFocusFrame>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPalette>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <utility>

#include "steps/StepTexts.h"
#include "ui/WayOut.h"
#include "ui/qt/AppIcon.h"
#include "ui/qt/QtAccessible.h"
#include "ui/qt/QtDialogLayout.h"
#include "ui/qt/QtPauses.h"

namespace kestova {
namespace {

class Quiet {
 public:
  explicit Quiet(int& depth) : depth_(depth) { ++depth_; }
  ~Quiet() { --depth_; }
  Quiet(const Quiet&) = delete;
  Quiet& operator=(const Quiet&) = delete;

 private:
  int& depth_;
};

// The strip in dialog units: a margin on each side, a bar as high as a button.
constexpr int kStripMargin = 7;
constexpr int kStripHeight = 14;
constexpr int kStripBottomMargin = 4;
// How often a known wait's bar moves on.
constexpr int kProgressTickMs = 100;

// Two lines of the dialog font: a note that does not fit beside the bar (the close request's).
constexpr int kUnansweredStripHeight = 20;

// The room kept below the template for the progress strip, in pixels: enough for its taller form
// (a note's two lines), so that the window keeps its size while commands come and go.
int StripRoom() {
  const QFontMetrics metrics(DialogFont());
  return DialogUnitsToPixels(metrics, 0, 0, 0, kUnansweredStripHeight + kStripBottomMargin)
      .height();
}

int StripPixels(int height) {
  const QFontMetrics metrics(DialogFont());
  return DialogUnitsToPixels(metrics, 0, 0, 0, height).height();
}

// The innermost window that runs.
QtView* innermost_view = nullptr;

// The small window's text area, in dialog units: a line or two of the unanswered call's text.
constexpr int kUnansweredWindowWidth = 160;
constexpr int kUnansweredWindowMargin = 7;

constexpr Qt::WindowFlags kFrameHints = Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                        Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint;

}  // namespace

QtView::QtView(WindowLogic& logic, QWidget* parent) : QDialog(parent), logic_(logic) {
  ExposeOnlyShownControls();
  const DialogTemplate& dialog_template = logic_.Template();
  if (dialog_template.frame == WindowFrame::kSizing) {
    // A window of its own (in the task bar) without minimise or maximise box.
    setWindowFlags(Qt::Window | kFrameHints);
  } else {
    setWindowFlags(Qt::Dialog | kFrameHints);
  }
  BuildDialogFromTemplate(*this, dialog_template);
  template_size_ = TemplateSize(dialog_template);
  for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    template_places_.emplace_back(child, child->geometry());
  }
  const QSize with_strip(template_size_.width(), template_size_.height() + StripRoom());
  if (dialog_template.frame == WindowFrame::kSizing) {
    // The sizing frame may enlarge the window; below the template the controls would be cut.
    setMinimumSize(with_strip);
    resize(with_strip);
  } else {
    setFixedSize(with_strip);
  }
  setWindowIcon(AppIcon());
  BuildProgressStrip();
  for (const ControlTemplate& control : dialog_template.controls) {
    if (control.id == kNoControlId) continue;
    QWidget* widget = FindControl<QWidget>(*this, control.id);
    if (widget == nullptr) continue;
    controls_[control.id] = widget;
    ConnectControl(control.id, widget);
  }
}

QtView::~QtView() {
  if (innermost_view == this) innermost_view = nullptr;
}

void QtView::BuildProgressStrip() {
  const QFontMetrics metrics(DialogFont());
  const QRect area = DialogUnitsToPixels(metrics, kStripMargin, 0, 0, kStripHeight);
  strip_ = new QWidget(this);
  strip_->setObjectName(QStringLiteral("progress"));
  strip_->setFont(DialogFont());
  auto* layout = new QHBoxLayout(strip_);
  layout->setContentsMargins(0, 0, 0, 0);
  strip_name_ = new QLabel(strip_);
  strip_bar_ = new QProgressBar(strip_);
  strip_bar_->setTextVisible(true);
  layout->addWidget(strip_name_);
  layout->addWidget(strip_bar_, 1);
  strip_->setGeometry(area.x(), template_size_.height(), template_size_.width() - 2 * area.x(),
                      area.height());
  strip_->hide();
  strip_timer_.setInterval(kProgressTickMs);
  connect(&strip_timer_, &QTimer::timeout, this, [this] { AdvanceProgress(); });
}

void QtView::ShowProgress(const std::wstring& name, Pauses::Duration length) {
  command_name_ = name;
  // The note stays until the window goes; the command's progress is behind it.
  if (close_when_done_) {
    ShowStrip(ClosingNote(), Pauses::Duration{0}, true);
    return;
  }
  ShowStrip(name, length, false);
}

void QtView::CloseWhenDone() {
  if (close_result_ || !logic_.IsBusy()) return;
  close_when_done_ = true;
  ShowStrip(ClosingNote(), Pauses::Duration{0}, true);
}

std::wstring QtView::ClosingNote() const {
  // The main window's close ends the program; a dialog's closes the dialog.
  const std::wstring window =
      parentWidget() == nullptr ? step_text::kAppName : logic_.Template().caption;
  return WayOut::ClosingNote(window, command_name_);
}

void QtView::ShowUnanswered(const std::wstring& text) {
  ShowStrip(text, Pauses::Duration{0}, true);
}

void QtView::ShowStrip(const std::wstring& text, Pauses::Duration length, bool unanswered) {
  const QString line = QString::fromStdWString(text);
  strip_name_->setText(line);
  // A screen reader reads the strip and its bar by the command they show.
  strip_->setAccessibleName(line);
  strip_bar_->setAccessibleName(line);
  // A note takes the bar's place; one that is longer than the strip takes a second line there.
  const bool two_lines =
      unanswered && strip_name_->fontMetrics().horizontalAdvance(line) > strip_->width();
  strip_name_->setWordWrap(two_lines);
  strip_bar_->setVisible(!unanswered);
  wait_length_ = length;
  if (length.count() > 0) {
    strip_bar_->setRange(0, static_cast<int>(length.count()));
    wait_clock_.start();
    AdvanceProgress();
    strip_timer_.start();
  } else {
    strip_timer_.stop();
    // No maximum: the bar shows that something goes on, not how far it is.
    strip_bar_->setRange(0, 0);
    strip_bar_->setFormat(QString());
  }
  SetStripHeight(two_lines ? kUnansweredStripHeight : kStripHeight);
  strip_->show();
}

void QtView::SetStripHeight(int strip_height) {
  if (strip_height > 0) strip_height_ = strip_height;
  const QFontMetrics metrics(DialogFont());
  const int margin = DialogUnitsToPixels(metrics, kStripMargin, 0, 0, 0).x();
  strip_->setGeometry(centring_.x() + margin, centring_.y() + template_size_.height(),
                      template_size_.width() - 2 * margin, StripPixels(strip_height_));
}

void QtView::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // The focus ring shows from the start, not only after the first Tab: a keyboard user sees the
  // control that Enter and Space act on before pressing anything. (Showing a window clears it.)
  setAttribute(Qt::WA_KeyboardFocusChange);
}

void QtView::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  const QSize base(template_size_.width(), template_size_.height() + StripRoom());
  centring_ = QPoint(std::max(0, (width() - base.width()) / 2),
                     std::max(0, (height() - base.height()) / 2));
  for (const auto& [control, place] : template_places_) control->move(place.topLeft() + centring_);
  if (strip_ != nullptr) SetStripHeight(0);
}

void QtView::AdvanceProgress() {
  const qint64 elapsed = std::min<qint64>(wait_clock_.elapsed(), wait_length_.count());
  strip_bar_->setValue(static_cast<int>(elapsed));
  strip_bar_->setFormat(tr("%1 s of %2 s").arg(elapsed / 1000).arg(wait_length_.count() / 1000));
}

void QtView::HideProgress() {
  strip_timer_.stop();
  if (strip_->isHidden()) return;
  strip_->hide();
}

bool QtView::ProgressShown() const { return !strip_->isHidden(); }

QtView* QtView::Innermost() { return innermost_view; }

void QtProgressDisplay::ShowBusy(const std::wstring& name) {
  if (QtView* view = QtView::Innermost()) view->ShowProgress(name, Pauses::Duration{0});
}

void QtProgressDisplay::ShowWait(const std::wstring& name, Pauses::Duration length) {
  if (QtView* view = QtView::Innermost()) view->ShowProgress(name, length);
}

void QtProgressDisplay::HideProgress() {
  if (QtView* view = QtView::Innermost()) view->HideProgress();
}

QtProgressDisplay::QtProgressDisplay() = default;
QtProgressDisplay::~QtProgressDisplay() = default;

void QtProgressDisplay::ShowUnanswered(const std::wstring& text) {
  if (QtView* view = QtView::Innermost()) {
    view->ShowUnanswered(text);
    return;
  }
  if (unanswered_window_ == nullptr) {
    // Start-up: the main window does not exist yet, and without this one nothing would show
    // that the tool is alive, nor offer a close box to ask about.
    unanswered_window_ = std::make_unique<QWidget>(nullptr, Qt::Window | kFrameHints);
    unanswered_window_->setObjectName(QStringLiteral("unanswered"));
    unanswered_window_->setWindowTitle(QApplication::applicationName());
    unanswered_window_->setWindowIcon(AppIcon());
    unanswered_window_->setFont(DialogFont());
    const QFontMetrics metrics(DialogFont());
    const QRect margin = DialogUnitsToPixels(metrics, kUnansweredWindowMargin,
                                             kUnansweredWindowMargin, kUnansweredWindowWidth, 0);
    auto* layout = new QVBoxLayout(unanswered_window_.get());
    layout->setContentsMargins(margin.x(), margin.y(), margin.x(), margin.y());
    unanswered_text_ = new QLabel(unanswered_window_.get());
    unanswered_text_->setWordWrap(true);
    unanswered_text_->setFixedWidth(margin.width());
    layout->addWidget(unanswered_text_);
  }
  unanswered_text_->setText(QString::fromStdWString(text));
  unanswered_window_->show();
}

void QtProgressDisplay::HideUnanswered() {
  unanswered_window_.reset();
  unanswered_text_ = nullptr;
}

void QtView::ConnectControl(int id, QWidget* widget) {
  if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
    connect(button, &QAbstractButton::clicked, this, [this, id] { ReportClick(id); });
  } else if (auto* list = qobject_cast<QListWidget*>(widget)) {
    // Selection, not the current row: the current row moves before a click has selected it.
    connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this, id] { ReportSelection(id); });
    connect(list, &QListWidget::clicked, this, [this, id, list](const QModelIndex& index) {
      int& reclicked = reclicked_row_[list];
      const int row = reclicked;
      reclicked = -1;
      if (row >= 0 && index.row() == row) ReportSelection(id);
    });
    reclicked_row_[list] = -1;
    list->viewport()->installEventFilter(this);
    // The list's own sign of focus is the colour of its chosen item, which a keyboard user
    // cannot tell from a list without focus: a frame around it shows while it has the focus.
    auto* ring = new QFocusFrame(this);
    QPalette ring_colour = ring->palette();
    ring_colour.setColor(QPalette::WindowText, ring_colour.color(QPalette::Highlight));
    ring->setPalette(ring_colour);
    ring->setWidget(list);
    ring->hide();
    focus_rings_[list] = ring;
    list->installEventFilter(this);
  } else if (auto* box = qobject_cast<QComboBox*>(widget)) {
    connect(box, &QComboBox::currentIndexChanged, this, [this, id] { ReportSelection(id); });
  }
}

bool QtView::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
    const auto ring = focus_rings_.find(watched);
    if (ring != focus_rings_.end()) ring->second->setVisible(event->type() == QEvent::FocusIn);
  }
  if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
    for (auto& [list, row] : reclicked_row_) {
      if (watched != list->viewport()) continue;
      row = -1;
      // The second press of a double click is no new choice: the first one made it.
      if (event->type() != QEvent::MouseButtonPress) break;
      const auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() != Qt::LeftButton) break;
      const QModelIndex index = list->indexAt(mouse->position().toPoint());
      if (index.isValid() && list->selectionModel()->isSelected(index)) row = index.row();
      break;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void QtView::ReportClick(int id) {
  if (quiet_ > 0 || logic_.IsBusy() || close_result_) return;
  Deliver([this, id] { logic_.OnClicked(id); });
}

void QtView::ReportSelection(int id) {
  if (quiet_ > 0 || logic_.IsBusy() || close_result_) return;
  Deliver([this, id] { logic_.OnSelectionChanged(id); });
}

void QtView::ReportCloseRequest() {
  if (logic_.IsBusy()) {
    // Not the window's to decide while its command runs; with a loader call that has not
    // answered, the way out asks.
    NoteCloseRequest();
    return;
  }
  Deliver([this] { logic_.OnCloseRequested(); });
}

template <typename Event>
void QtView::Deliver(Event&& event) {
  ++handling_;
  try {
    event();
    // The close the operator asked for while the command ran.
    if (close_when_done_ && !logic_.IsBusy() && !close_result_) {
      close_when_done_ = false;
      logic_.OnCloseRequested();
    }
  } catch (...) {
    // No exception may cross Qt's frames: the window ends, and Run throws it again.
    --handling_;
    Fail(std::current_exception());
    return;
  }
  --handling_;
  DropPendingInput();
  if (WayOut::Ending() && !close_result_) Fail(std::make_exception_ptr(ProgramEnding()));
}

void QtView::Fail(std::exception_ptr failure) {
  if (!failure_) failure_ = std::move(failure);
  close_result_ = -1;
  done(-1);
}

void QtView::EndWindows() {
  // Each box gives its refusing answer (Cancel, or the OK of a box that has nothing else), and
  // the command that showed it goes on to its next loader call, which does not start. The way
  // out's question goes too: the way out ends the process itself under a call that hangs.
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (!widget->isVisible()) continue;
    auto* box = qobject_cast<QMessageBox*>(widget);
    if (box != nullptr || qobject_cast<QFileDialog*>(widget) != nullptr) {
      static_cast<QDialog*>(widget)->reject();
    }
  }
  QtView* view = innermost_view;
  if (view != nullptr && view->handling_ == 0 && !view->logic_.IsBusy() && !view->close_result_) {
    view->Fail(std::make_exception_ptr(ProgramEnding()));
  }
}

void QtView::Open() {  // NOLINT(bugprone-virtual-near-miss): see the declaration
  if (opened_) return;
  opened_ = true;
  logic_.OnOpened(*this);
}

int QtView::Run() {
  // A window the program's end caught on its way must not appear.
  if (WayOut::Ending()) throw ProgramEnding();
  Open();
  // The logic may have closed the window while it opened.
  if (close_result_) return *close_result_;
  QtView* const outer = innermost_view;
  innermost_view = this;
  const int result = exec();
  innermost_view = outer;
  if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
  return result;
}

bool QtView::CommandRuns() { return innermost_view != nullptr && innermost_view->logic_.IsBusy(); }

QWidget* QtView::Control(int id) const {
  const auto found = controls_.find(id);
  return found == controls_.end() ? nullptr : found->second;
}

void QtView::SetText(int id, const std::wstring& text) {
  QWidget* widget = Control(id);
  const QString value = QString::fromStdWString(text);
  if (auto* label = qobject_cast<QLabel*>(widget)) {
    label->setText(value);
    ShowWholeText(*label);
  } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
    button->setText(value);
  }
}

std::wstring QtView::Text(int id) const {
  QWidget* widget = Control(id);
  if (auto* label = qobject_cast<QLabel*>(widget)) return label->text().toStdWString();
  if (auto* button = qobject_cast<QAbstractButton*>(widget)) return button->text().toStdWString();
  if (auto* box = qobject_cast<QComboBox*>(widget)) return box->currentText().toStdWString();
  if (auto* list = qobject_cast<QListWidget*>(widget)) {
    const int row = Selection(id);
    return row < 0 ? std::wstring() : list->item(row)->text().toStdWString();
  }
  return {};
}

void QtView::Enable(int id, bool enabled) {
  if (QWidget* widget = Control(id)) widget->setEnabled(enabled);
}

bool QtView::IsEnabled(int id) const {
  const QWidget* widget = Control(id);
  return widget != nullptr && widget->isEnabledTo(this);
}

void QtView::Show(int id, bool visible) {
  if (QWidget* widget = Control(id)) widget->setVisible(visible);
}

bool QtView::IsVisible(int id) const {
  const QWidget* widget = Control(id);
  return widget != nullptr && !widget->isHidden();
}

void QtView::SetItems(int id, const std::vector<std::wstring>& items) {
  Quiet quiet(quiet_);
  QStringList texts;
  for (const std::wstring& item : items) texts << QString::fromStdWString(item);
  QWidget* widget = Control(id);
  if (auto* list = qobject_cast<QListWidget*>(widget)) {
    list->clear();
    list->addItems(texts);
  } else if (auto* box = qobject_cast<QComboBox*>(widget)) {
    box->clear();
    box->addItems(texts);
    box->setCurrentIndex(-1);
  }
}

std::vector<std::wstring> QtView::Items(int id) const {
  std::vector<std::wstring> items;
  QWidget* widget = Control(id);
  if (auto* list = qobject_cast<QListWidget*>(widget)) {
    for (int row = 0; row < list->count(); ++row)
      items.push_back(list->item(row)->text().toStdWString());
  } else if (auto* box = qobject_cast<QComboBox*>(widget)) {
    for (int row = 0; row < box->count(); ++row) items.push_back(box->itemText(row).toStdWString());
  }
  return items;
}

void QtView::Select(int id, int index) {
  Quiet quiet(quiet_);
  QWidget* widget = Control(id);
  if (auto* list = qobject_cast<QListWidget*>(widget)) {
    if (index < 0 || index >= list->count()) {
      list->clearSelection();
      list->setCurrentRow(-1);
    } else {
      list->setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
    }
  } else if (auto* box = qobject_cast<QComboBox*>(widget)) {
    box->setCurrentIndex(index < box->count() ? index : -1);
  }
}

int QtView::Selection(int id) const {
  QWidget* widget = Control(id);
  if (auto* list = qobject_cast<QListWidget*>(widget)) {
    const QModelIndexList selected = list->selectionModel()->selectedIndexes();
    return selected.isEmpty() ? -1 : selected.first().row();
  }
  if (auto* box = qobject_cast<QComboBox*>(widget)) return box->currentIndex();
  return -1;
}

void QtView::Close(int result) {
  close_result_ = result;
  done(result);
}

int QtView::RunChild(WindowLogic& child) {
  QtView view(child, this);
  return view.Run();
}

void QtView::Beep() { QApplication::beep(); }

void QtView::SetAccessibleName(int id, const std::wstring& name) {
  QWidget* widget = Control(id);
  if (widget == nullptr) return;
  widget->setAccessibleName(QString::fromStdWString(name));
  // On Linux the toolkit gives a drop-down list its chosen item as name and leaves naming it to
  // its label: the name goes in its description too, where a screen reader reads it.
  if (qobject_cast<QComboBox*>(widget) != nullptr) {
    widget->setAccessibleDescription(QString::fromStdWString(name));
  }
}

void QtView::reject() {
  if (close_result_) {
    QDialog::reject();
    return;
  }
  ReportCloseRequest();
}

void QtView::closeEvent(QCloseEvent* event) {
  if (close_result_) {
    event->accept();
    return;
  }
  // The window goes only when its logic says so.
  event->ignore();
  ReportCloseRequest();
}

int RunTopLevel(WindowLogic& logic) {
  QtView view(logic);
  return view.Run();
}

}  // namespace kestova
