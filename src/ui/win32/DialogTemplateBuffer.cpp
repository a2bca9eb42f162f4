#include "ui/win32/DialogTemplateBuffer.h"

#include <cstring>
#include <cwchar>

namespace kestova {
namespace {

constexpr WORD kButtonAtom = 0x0080;
constexpr WORD kStaticAtom = 0x0082;
constexpr WORD kListBoxAtom = 0x0083;
constexpr WORD kComboBoxAtom = 0x0085;

constexpr WORD kDialogFontPoints = 8;
constexpr wchar_t kDialogFontFace[] = L"MS Shell Dlg";
constexpr wchar_t kProgressClass[] = L"msctls_progress32";

// Writes the template byte by byte; the caller aligns the items.
class TemplateWriter {
 public:
  void Word(WORD value) { Raw(&value, sizeof value); }
  void Dword(DWORD value) { Raw(&value, sizeof value); }
  void Short(short value) { Raw(&value, sizeof value); }
  void Byte(BYTE value) { bytes_.push_back(value); }
  void Text(const wchar_t* text) {
    if (text != nullptr) Raw(text, std::wcslen(text) * sizeof(wchar_t));
    Word(0);
  }
  void AlignToDword() {
    while (bytes_.size() % sizeof(DWORD) != 0) bytes_.push_back(0);
  }
  std::size_t Size() const { return bytes_.size(); }
  const std::vector<BYTE>& Bytes() const { return bytes_; }

 private:
  void Raw(const void* data, std::size_t size) {
    const BYTE* first = static_cast<const BYTE*>(data);
    bytes_.insert(bytes_.end(), first, first + size);
  }

  std::vector<BYTE> bytes_;
};

short DialogUnits(int value) { return static_cast<short>(value); }

}  // namespace

DWORD DialogStyle(WindowFrame frame) {
  const DWORD common = DS_SETFONT | DS_FIXEDSYS | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU;
  return frame == WindowFrame::kSizing ? common | WS_THICKFRAME : common | DS_MODALFRAME;
}

DWORD DialogExStyle(WindowFrame frame) {
  // The flag keeps the window in the task bar whatever the shell thinks of a dialog.
  return frame == WindowFrame::kSizing ? WS_EX_APPWINDOW : 0;
}

DWORD ControlStyle(ControlKind kind) {
  const DWORD child = WS_CHILD | WS_VISIBLE;
  // Texts are shown letter for letter: an ampersand in a drive name is no mnemonic.
  const DWORD text = child | WS_GROUP | SS_NOPREFIX;
  switch (kind) {
    case ControlKind::kPushButton:
      return child | WS_TABSTOP | BS_PUSHBUTTON;
    case ControlKind::kDefaultPushButton:
      return child | WS_TABSTOP | BS_DEFPUSHBUTTON;
    case ControlKind::kText:
      return text | SS_LEFT;
    case ControlKind::kCentredText:
      return text | SS_CENTER;
    case ControlKind::kBorderedText:
      // SS_LEFT wraps at word boundaries.
      return text | SS_LEFT | WS_BORDER;
    case ControlKind::kListBox:
      // No LBS_SORT: items stay in insertion order. The rectangle is the template's, not rounded
      // down to whole items.
      return child | WS_TABSTOP | WS_VSCROLL | WS_BORDER | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT;
    case ControlKind::kDropDownList:
      return child | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST;
  }
  return child;
}

DWORD ControlExStyle(ControlKind kind) {
  (void)kind;
  return 0;
}

WORD ControlClassAtom(ControlKind kind) {
  switch (kind) {
    case ControlKind::kPushButton:
    case ControlKind::kDefaultPushButton:
      return kButtonAtom;
    case ControlKind::kText:
    case ControlKind::kCentredText:
    case ControlKind::kBorderedText:
      return kStaticAtom;
    case ControlKind::kListBox:
      return kListBoxAtom;
    case ControlKind::kDropDownList:
      return kComboBoxAtom;
  }
  return kStaticAtom;
}

DialogTemplateBuffer::DialogTemplateBuffer(const DialogTemplate& dialog_template) {
  const WindowFrame frame = dialog_template.frame;
  TemplateWriter writer;
  // DLGTEMPLATEEX
  writer.Word(1);       // dlgVer
  writer.Word(0xFFFF);  // signature: extended template
  writer.Dword(0);      // helpID
  writer.Dword(DialogExStyle(frame));
  writer.Dword(DialogStyle(frame));
  writer.Word(static_cast<WORD>(dialog_template.controls.size() + 2));
  writer.Short(0);
  writer.Short(0);
  writer.Short(DialogUnits(dialog_template.width));
  // With room for the progress strip below the controls: the window keeps its size while
  // commands come and go.
  writer.Short(DialogUnits(dialog_template.height + kProgressStripHeight));
  writer.Word(0);  // no menu
  writer.Word(0);  // the dialog class
  writer.Text(dialog_template.caption);
  writer.Word(kDialogFontPoints);
  writer.Word(FW_NORMAL);
  writer.Byte(FALSE);  // italic
  writer.Byte(DEFAULT_CHARSET);
  writer.Text(kDialogFontFace);

  for (const ControlTemplate& control : dialog_template.controls) {
    writer.AlignToDword();
    // DLGITEMTEMPLATEEX
    writer.Dword(0);  // helpID
    writer.Dword(ControlExStyle(control.kind));
    writer.Dword(ControlStyle(control.kind));
    writer.Short(DialogUnits(control.x));
    writer.Short(DialogUnits(control.y));
    writer.Short(DialogUnits(control.width));
    writer.Short(DialogUnits(control.height));
    writer.Dword(static_cast<DWORD>(control.id));
    writer.Word(0xFFFF);
    writer.Word(ControlClassAtom(control.kind));
    const bool has_items =
        control.kind == ControlKind::kListBox || control.kind == ControlKind::kDropDownList;
    writer.Text(has_items ? L"" : control.text);
    writer.Word(0);  // no creation data
  }

  // The progress strip: hidden in its room below the controls until a command shows it.
  const int strip_width = dialog_template.width - 2 * kProgressStripMargin;
  const int text_y = dialog_template.height;
  const int bar_y = text_y + kProgressTextHeight + 1;
  writer.AlignToDword();
  writer.Dword(0);
  writer.Dword(0);
  writer.Dword(WS_CHILD | SS_LEFT | SS_NOPREFIX);
  writer.Short(DialogUnits(kProgressStripMargin));
  writer.Short(DialogUnits(text_y));
  writer.Short(DialogUnits(strip_width));
  writer.Short(DialogUnits(kProgressTextHeight));
  writer.Dword(static_cast<DWORD>(kProgressTextId));
  writer.Word(0xFFFF);
  writer.Word(kStaticAtom);
  writer.Text(L"");
  writer.Word(0);
  writer.AlignToDword();
  writer.Dword(0);
  writer.Dword(0);
  writer.Dword(WS_CHILD);
  writer.Short(DialogUnits(kProgressStripMargin));
  writer.Short(DialogUnits(bar_y));
  writer.Short(DialogUnits(strip_width));
  writer.Short(DialogUnits(kProgressBarHeight));
  writer.Dword(static_cast<DWORD>(kProgressBarId));
  writer.Text(kProgressClass);
  writer.Text(L"");
  writer.Word(0);

  words_.assign((writer.Size() + sizeof(DWORD) - 1) / sizeof(DWORD), 0);
  std::memcpy(words_.data(), writer.Bytes().data(), writer.Size());
}

}  // namespace kestova
