#include "ui/qt/QtPrompter.h"

#include <QApplication>
#include <QCursor>
#include <QFileDialog>
#include <QFont>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>
#include <QStringList>

#include "ui/WayOut.h"

namespace kestova {
namespace {

// A box shown while a command holds the wait cursor must still get the arrow, or the operator
// cannot tell that the tool waits for an answer.
class ArrowWhileAsking {
 public:
  explicit ArrowWhileAsking(bool waiting) : waiting_(waiting) {
    if (waiting_) QApplication::setOverrideCursor(QCursor(Qt::ArrowCursor));
  }
  ~ArrowWhileAsking() {
    if (waiting_) QApplication::restoreOverrideCursor();
  }
  ArrowWhileAsking(const ArrowWhileAsking&) = delete;
  ArrowWhileAsking& operator=(const ArrowWhileAsking&) = delete;

 private:
  bool waiting_;
};

// Room the title bar takes beside the caption: the window icon and the close box with their
// margins. The window manager draws the bar, so this is a fair allowance, not a measure.
constexpr int kTitleBarAllowance = 96;

// A message box sizes itself to its text and allows its caption only a little more than the
// plain text needs; title bars mostly draw the caption bold, and a long caption over a short text
// was cut off.
void FitCaption(QMessageBox& box, const QString& caption) {
  QFont title_font = QApplication::font();
  title_font.setBold(true);
  const int width = QFontMetrics(title_font).horizontalAdvance(caption) + kTitleBarAllowance;
  auto* grid = qobject_cast<QGridLayout*>(box.layout());
  if (grid == nullptr) return;
  grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Minimum),
                grid->rowCount(), 0, 1, grid->columnCount());
}

QMessageBox::StandardButtons StandardButtons(Prompter::Buttons buttons) {
  switch (buttons) {
    case Prompter::Buttons::kOk:
      return QMessageBox::Ok;
    case Prompter::Buttons::kOkCancel:
      return QMessageBox::Ok | QMessageBox::Cancel;
    case Prompter::Buttons::kRetryCancel:
      return QMessageBox::Retry | QMessageBox::Cancel;
    case Prompter::Buttons::kYesNo:
      return QMessageBox::Yes | QMessageBox::No;
  }
  return QMessageBox::Ok;
}

// Once the program ends nothing more is asked: each question gets the answer that goes nowhere.
Prompter::Answer RefusingAnswer(Prompter::Buttons buttons) {
  switch (buttons) {
    case Prompter::Buttons::kOk:
      return Prompter::Answer::kOk;
    case Prompter::Buttons::kOkCancel:
    case Prompter::Buttons::kRetryCancel:
      return Prompter::Answer::kCancel;
    case Prompter::Buttons::kYesNo:
      break;
  }
  return Prompter::Answer::kCancel;
}

QWidget* CurrentOwner() {
  if (QWidget* modal = QApplication::activeModalWidget()) return modal;
  return QApplication::activeWindow();
}

}  // namespace

Prompter::Answer QtPrompter::ShowMessage(const std::wstring& caption, const std::wstring& text,
                                         Buttons buttons, Icon icon) {
  // Once the program ends nothing is asked, the way out's question neither: a call that hangs on
  // the way out ends the process of itself (WayOut::kEndGrace).
  if (WayOut::Ending()) return RefusingAnswer(buttons);
  ArrowWhileAsking arrow(wait_depth_ > 0);
  QMessageBox box(icon == Icon::kWarning ? QMessageBox::Warning : QMessageBox::NoIcon,
                  QString::fromStdWString(caption), QString::fromStdWString(text),
                  StandardButtons(buttons), CurrentOwner());
  box.setWindowModality(Qt::ApplicationModal);
  FitCaption(box, QString::fromStdWString(caption));
  if (buttons == Buttons::kOkCancel) {
    // Enter goes on, as the box's first button; Escape and the close box back out.
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Cancel);
  }
  const int result = box.exec();
  switch (buttons) {
    case Buttons::kOk:
      return Answer::kOk;
    case Buttons::kOkCancel:
      return result == QMessageBox::Ok ? Answer::kOk : Answer::kCancel;
    case Buttons::kRetryCancel:
      return result == QMessageBox::Retry ? Answer::kRetry : Answer::kCancel;
    case Buttons::kYesNo:
      return result == QMessageBox::Yes ? Answer::kYes : Answer::kNo;
  }
  return Answer::kCancel;
}

std::wstring QtPrompter::AskOpenFile(const std::wstring& title, const std::wstring& filter,
                                     const std::wstring& start_folder) {
  if (WayOut::Ending()) return {};
  ArrowWhileAsking arrow(wait_depth_ > 0);
  const QString pattern = QString::fromStdWString(filter);
  QFileDialog dialog(nullptr, QString::fromStdWString(title), QString::fromStdWString(start_folder),
                     pattern + QStringLiteral(" (") + pattern + QStringLiteral(")"));
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  // A typed name that does not exist still reaches the firmware update, which reports it.
  dialog.setFileMode(QFileDialog::AnyFile);
  if (dialog.exec() != QDialog::Accepted) return {};
  const QStringList files = dialog.selectedFiles();
  if (files.isEmpty()) return {};
  return files.first().toStdWString();
}

void QtPrompter::BeginWait() {
  ++wait_depth_;
  QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

void QtPrompter::EndWait() {
  --wait_depth_;
  QApplication::restoreOverrideCursor();
}

}  // namespace kestova
