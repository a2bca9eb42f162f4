#pragma once

#include <QRect>
#include <QString>
#include <QWidget>
#include <span>

class QDialog;
class QFont;
class QFontMetrics;

namespace kestova {

// The kinds of control that the dialog templates use.
enum class ControlKind {
  kPushButton,
  kDefaultPushButton,
  kText,          // left-aligned static text
  kCentredText,   // centred static text
  kBorderedText,  // static text in a thin border, wrapped
  kListBox,       // single selection, insertion order
  kDropDownList,  // drop-down list with a vertical scroll bar; height is that of the open list
};

// One control of a dialog template, position and size in dialog units. An id of -1 is a control
// that nothing refers to (a heading).
struct ControlTemplate {
  int id;
  ControlKind kind;
  const wchar_t* text;
  int x;
  int y;
  int width;
  int height;
};

struct DialogTemplate {
  const wchar_t* caption;
  int width;
  int height;
  std::span<const ControlTemplate> controls;
};

inline constexpr int kNoControlId = -1;

// The font every dialog is laid out in: the shell's dialog font at 8 points.
QFont DialogFont();

// Dialog units to pixels from the font's metrics: x * average character width / 4,
// y * font height / 8.
QRect DialogUnitsToPixels(const QFontMetrics& metrics, int x, int y, int width, int height);

// Sets the dialog's font, caption and client size and makes its controls in template order (which
// is the tab order). Each control's object name is its id, so that it can be found by id.
void BuildDialogFromTemplate(QDialog& dialog, const DialogTemplate& dialog_template);

// The object name that a control of this id carries.
inline QString ControlName(int id) { return QString::number(id); }

template <typename Widget>
Widget* FindControl(const QWidget& dialog, int id) {
  return dialog.findChild<Widget*>(ControlName(id), Qt::FindDirectChildrenOnly);
}

}  // namespace kestova
