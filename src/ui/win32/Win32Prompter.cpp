#include "ui/win32/Win32Prompter.h"

#include <windows.h>
// After windows.h, which it builds on.
#include <commdlg.h>

#include <vector>

#include "ui/WayOut.h"
#include "ui/win32/Win32Input.h"
#include "ui/win32/Win32View.h"

namespace kestova {
namespace {

// A box shown while a command holds the wait cursor gets the arrow, or the operator cannot tell
// that the tool waits for an answer; the hourglass comes back when it is answered.
class ArrowWhileAsking {
 public:
  ArrowWhileAsking() : waiting_(WaitCursorDepth() > 0) {
    if (waiting_) SetCursor(LoadCursorW(nullptr, IDC_ARROW));
  }
  ~ArrowWhileAsking() {
    if (waiting_) SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  }
  ArrowWhileAsking(const ArrowWhileAsking&) = delete;
  ArrowWhileAsking& operator=(const ArrowWhileAsking&) = delete;

 private:
  bool waiting_;
};

HWND MessageOwner() {
  HWND active = GetActiveWindow();
  if (active != nullptr && IsWindowEnabled(active)) return active;
  return Win32View::InnermostShownWindow();
}

}  // namespace

unsigned Win32Prompter::MessageBoxStyle(Buttons buttons, Icon icon) {
  unsigned style = MB_OK;
  // Escape and the close box answer IDCANCEL in these; OK is the default button.
  if (buttons == Buttons::kOkCancel) style = MB_OKCANCEL;
  if (buttons == Buttons::kRetryCancel) style = MB_RETRYCANCEL;
  if (buttons == Buttons::kYesNo) style = MB_YESNO;
  if (icon == Icon::kWarning) style |= MB_ICONWARNING;
  return style;
}

Prompter::Answer Win32Prompter::ShowMessage(const std::wstring& caption, const std::wstring& text,
                                            Buttons buttons, Icon icon) {
  // Once the program ends nothing more is asked: the answer that goes nowhere. The way out's
  // question neither: a call that hangs on the way out ends the process of itself.
  const bool ending = WayOut::Ending();
  int answer = 0;
  if (!ending) {
    ArrowWhileAsking arrow;
    HWND owner = MessageOwner();
    UINT style = MessageBoxStyle(buttons, icon);
    if (owner == nullptr) style |= MB_TASKMODAL | MB_SETFOREGROUND;
    answer = MessageBoxW(owner, text.c_str(), caption.c_str(), style);
  }
  switch (buttons) {
    case Buttons::kOk:
      return Answer::kOk;
    case Buttons::kOkCancel:
      return answer == IDOK ? Answer::kOk : Answer::kCancel;
    case Buttons::kRetryCancel:
      return answer == IDRETRY ? Answer::kRetry : Answer::kCancel;
    case Buttons::kYesNo:
      return answer == IDYES ? Answer::kYes : Answer::kNo;
  }
  return Answer::kCancel;
}

std::wstring Win32Prompter::AskOpenFile(const std::wstring& title, const std::wstring& filter,
                                        const std::wstring& start_folder) {
  if (WayOut::Ending()) return {};
  ArrowWhileAsking arrow;
  // Description and pattern, each ended by a null, and a null after the last entry.
  std::wstring filters = filter;
  filters.push_back(L'\0');
  filters += filter;
  filters.push_back(L'\0');
  std::vector<wchar_t> path(kPathRoom, L'\0');
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = nullptr;
  dialog.lpstrFilter = filters.c_str();
  dialog.nFilterIndex = 1;
  dialog.lpstrFile = path.data();
  dialog.nMaxFile = kPathRoom;
  dialog.lpstrInitialDir = start_folder.empty() ? nullptr : start_folder.c_str();
  dialog.lpstrTitle = title.c_str();
  dialog.Flags = OFN_PATHMUSTEXIST;
  if (!GetOpenFileNameW(&dialog)) return {};
  return std::wstring(path.data());
}

void Win32Prompter::BeginWait() { EnterWaitCursor(); }

void Win32Prompter::EndWait() { LeaveWaitCursor(); }

}  // namespace kestova
