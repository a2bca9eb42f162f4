#pragma once

#include <span>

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

inline constexpr int kNoControlId = -1;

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
  // What a screen reader calls the control where its visible text does not say it (a list, an
  // arrow button); null: its text. The visible text stays as it is.
  const wchar_t* accessible_name = nullptr;
  // A text that labels another control: that control's id (the screen reader's label relation).
  int label_for = kNoControlId;
};

// The frame a window is shown in.
enum class WindowFrame {
  kModal,   // a modal dialog frame with caption and system menu; a fixed size
  kSizing,  // a sizing frame with system menu and close box, no minimise or maximise box, shown
            // in the task bar; it may enlarge the window, never shrink it below the template
};

// A window's controls in tab order, laid out in dialog units of the dialog font (the shell's at
// 8 points on Windows; the desktop's, at 8 points or more, in the Qt view). The one source of
// every control: each view builds its window from this table.
struct DialogTemplate {
  const wchar_t* caption;
  int width;
  int height;
  std::span<const ControlTemplate> controls;
  WindowFrame frame = WindowFrame::kModal;
};

// The ids the dialog manager gives the OK and Cancel commands.
inline constexpr int kOkCommandId = 1;
inline constexpr int kCancelCommandId = 2;

}  // namespace kestova
