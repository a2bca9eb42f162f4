#include "ui/qt/QtDialogLayout.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFont>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

namespace kestova {
namespace {

// The templates' font size, and the smallest the windows are laid out in.
constexpr int kDialogFontPoints = 8;
// Visible height of a closed drop-down list: the template gives the height of the open list.
constexpr int kDropDownClosedHeight = 13;

// The average width of the Latin letters, rounded as the dialog manager rounds it.
int AverageCharWidth(const QFontMetrics& metrics) {
  // The sample holds 52 letters, so total / 26 is twice the average, and adding 1 before halving
  // rounds to the nearest pixel: a total of 340 gives 13, then 14 / 2 = 7.
  const int total = metrics.horizontalAdvance(
      QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  return (total / 26 + 1) / 2;
}

QWidget* MakeControl(QDialog& dialog, const ControlTemplate& control) {
  const QString text = QString::fromWCharArray(control.text);
  switch (control.kind) {
    case ControlKind::kPushButton:
    case ControlKind::kDefaultPushButton: {
      auto* button = new QPushButton(text, &dialog);
      // As in a dialog of the platform's own: Enter (and keypad Enter) presses the button that has
      // the focus, and the template's default button while the focus is on a control that is no
      // button (a list, a drop-down list).
      button->setAutoDefault(true);
      button->setDefault(control.kind == ControlKind::kDefaultPushButton);
      return button;
    }
    case ControlKind::kText:
    case ControlKind::kCentredText:
    case ControlKind::kBorderedText: {
      auto* label = new QLabel(text, &dialog);
      label->setTextFormat(Qt::PlainText);
      if (control.kind == ControlKind::kCentredText) {
        label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
      } else {
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
      }
      if (control.kind == ControlKind::kBorderedText) {
        label->setFrameStyle(QFrame::Box | QFrame::Plain);
        label->setWordWrap(true);
        label->setMargin(2);
      }
      return label;
    }
    case ControlKind::kListBox: {
      auto* list = new QListWidget(&dialog);
      list->setSelectionMode(QAbstractItemView::SingleSelection);
      list->setSortingEnabled(false);
      return list;
    }
    case ControlKind::kDropDownList: {
      auto* box = new QComboBox(&dialog);
      box->setEditable(false);
      box->setInsertPolicy(QComboBox::NoInsert);
      return box;
    }
  }
  return nullptr;
}

}  // namespace

QFont DialogFont() {
  QFont font = QApplication::font();
  // A font given in pixels has no point size of its own: what it comes to on this screen.
  const qreal points = font.pointSizeF() > 0 ? font.pointSizeF() : QFontInfo(font).pointSizeF();
  if (points < kDialogFontPoints) font.setPointSize(kDialogFontPoints);
  return font;
}

QRect DialogUnitsToPixels(const QFontMetrics& metrics, int x, int y, int width, int height) {
  const int char_width = AverageCharWidth(metrics);
  const int char_height = metrics.height();
  // Multiplying first keeps the fraction until the one division, which truncates: at a character
  // width of 7, 50 units give 350 / 4 = 87 pixels.
  auto horizontal = [char_width](int units) { return units * char_width / 4; };
  auto vertical = [char_height](int units) { return units * char_height / 8; };
  return QRect(horizontal(x), vertical(y), horizontal(width), vertical(height));
}

QSize TemplateSize(const DialogTemplate& dialog_template) {
  return DialogUnitsToPixels(QFontMetrics(DialogFont()), 0, 0, dialog_template.width,
                             dialog_template.height)
      .size();
}

void ShowWholeText(QLabel& label) {
  if (label.wordWrap() || label.text().contains(u'\n')) return;
  const int needed = label.fontMetrics().horizontalAdvance(label.text());
  QRect geometry = label.geometry();
  if (needed <= geometry.width()) return;
  if ((label.alignment() & Qt::AlignHCenter) != 0) {
    geometry.moveLeft(geometry.left() - (needed - geometry.width() + 1) / 2);
  }
  geometry.setWidth(needed);
  label.setGeometry(geometry);
}

void BuildDialogFromTemplate(QDialog& dialog, const DialogTemplate& dialog_template) {
  const QFont font = DialogFont();
  dialog.setFont(font);
  dialog.setWindowTitle(QString::fromWCharArray(dialog_template.caption));
  const QFontMetrics metrics(font);
  dialog.resize(TemplateSize(dialog_template));

  QWidget* previous = nullptr;
  for (const ControlTemplate& control : dialog_template.controls) {
    QWidget* widget = MakeControl(dialog, control);
    if (control.id != kNoControlId) widget->setObjectName(ControlName(control.id));
    if (control.accessible_name != nullptr) {
      widget->setAccessibleName(QString::fromWCharArray(control.accessible_name));
    }
    widget->setFont(font);
    const int height =
        control.kind == ControlKind::kDropDownList ? kDropDownClosedHeight : control.height;
    widget->setGeometry(DialogUnitsToPixels(metrics, control.x, control.y, control.width, height));
    if (auto* label = qobject_cast<QLabel*>(widget)) ShowWholeText(*label);
    if (control.kind == ControlKind::kText || control.kind == ControlKind::kCentredText ||
        control.kind == ControlKind::kBorderedText) {
      continue;  // static texts take no focus
    }
    if (previous != nullptr) QWidget::setTabOrder(previous, widget);
    previous = widget;
  }
  // The label relations, once every control exists. The texts are plain, so a buddy gives no
  // keyboard shortcut.
  for (const ControlTemplate& control : dialog_template.controls) {
    if (control.label_for == kNoControlId) continue;
    auto* label = FindControl<QLabel>(dialog, control.id);
    QWidget* labelled = FindControl<QWidget>(dialog, control.label_for);
    if (label != nullptr && labelled != nullptr) label->setBuddy(labelled);
  }
}

}  // namespace kestova
