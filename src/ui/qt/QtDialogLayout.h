#pragma once

#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>
#include <span>

#include "ui/DialogTemplate.h"

class QDialog;
class QFont;
class QLabel;
class QFontMetrics;

namespace kestova {

// The font every dialog is laid out in: the desktop's font at its size, never below the 8 points
// the templates were drawn for. The dialog units follow it, so a larger font gives larger windows
// with the same layout.
QFont DialogFont();

// Dialog units to pixels from the font's metrics: x * average character width / 4,
// y * font height / 8.
QRect DialogUnitsToPixels(const QFontMetrics& metrics, int x, int y, int width, int height);

// The template's client size in pixels of the dialog font.
QSize TemplateSize(const DialogTemplate& dialog_template);

// Sets the dialog's font, caption and client size and makes its controls in template order (which
// is the tab order). Each control's object name is its id, so that it can be found by id.
void BuildDialogFromTemplate(QDialog& dialog, const DialogTemplate& dialog_template);

// A dialog unit is a quarter of the average character's width, so a one-line text of capitals,
// wide letters or a minus sign can come out a little wider than its rectangle in the desktop's
// font. Such a text grows to show the whole of itself: a left-aligned one to the right, a centred
// one about its centre. It never shrinks; a text that wraps is left as it is.
void ShowWholeText(QLabel& label);

// The object name that a control of this id carries.
inline QString ControlName(int id) { return QString::number(id); }

template <typename Widget>
Widget* FindControl(const QWidget& dialog, int id) {
  return dialog.findChild<Widget*>(ControlName(id), Qt::FindDirectChildrenOnly);
}

}  // namespace kestova
