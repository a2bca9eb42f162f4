#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#include "ui/DialogTemplate.h"

namespace kestova {

// The window styles of a frame and of each control kind.
DWORD DialogStyle(WindowFrame frame);
DWORD DialogExStyle(WindowFrame frame);
DWORD ControlStyle(ControlKind kind);
DWORD ControlExStyle(ControlKind kind);

// The predefined window class atom of a control kind (button, static, list box, combo box).
WORD ControlClassAtom(ControlKind kind);

// The progress strip every window gets below its template's controls, hidden until a command
// runs: a text with the command's name and a progress bar under it, in dialog units.
inline constexpr int kProgressTextId = 0x7F01;
inline constexpr int kProgressBarId = 0x7F02;
inline constexpr int kProgressStripMargin = 7;
inline constexpr int kProgressTextHeight = 9;
inline constexpr int kProgressBarHeight = 10;
inline constexpr int kProgressStripHeight = kProgressTextHeight + kProgressBarHeight + 5;

// An in-memory extended dialog template (DLGTEMPLATEEX followed by its DLGITEMTEMPLATEEX items)
// for DialogBoxIndirectParamW: the shell's dialog font at 8 points, the controls in table order
// (the tab order), then the hidden progress strip just below the template's height, each item on a
// 4-byte boundary. The buffer is DWORD-aligned as the dialog
// manager requires.
class DialogTemplateBuffer {
 public:
  explicit DialogTemplateBuffer(const DialogTemplate& dialog_template);

  const DLGTEMPLATE* Get() const { return reinterpret_cast<const DLGTEMPLATE*>(words_.data()); }

 private:
  std::vector<DWORD> words_;
};

}  // namespace kestova
