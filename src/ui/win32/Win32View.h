#pragma once

#include <windows.h>

#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "ui/CommandProgress.h"
#include "ui/View.h"
#include "ui/win32/DialogTemplateBuffer.h"

namespace kestova {

// The Win32 view of any window logic: builds an in-memory dialog template from the logic's
// template table, runs it modally with the dialog manager (which lays the dialog units out in the
// dialog font), and reports the controls' notifications to the logic by control id.
//
// The template says the frame. A sizing window never gets smaller than its template. A view
// without an owner is the program's main window: it carries the application icon (icon resource
// 128 of the executable) as large and small icon, paints it while minimised and gives it as the
// drag image. A view with an owner runs modally over it.
//
// While the logic is busy, or while one of its event handlers runs, the view reports nothing:
// clicks, selection changes and close requests are dropped, and input that queued up meanwhile is
// thrown away when the handler returns.
class Win32View final : public View {
 public:
  Win32View(WindowLogic& logic, HWND owner);
  ~Win32View() override;
  Win32View(const Win32View&) = delete;
  Win32View& operator=(const Win32View&) = delete;

  // Creates the window, runs it until the logic closes it, and returns the result the logic closed
  // it with; -1 when the window could not be created. An exception thrown by the logic ends the
  // window and is thrown again from here; once the program ends (WayOut), the window ends with
  // ProgramEnding as soon as nothing runs in it.
  int Run();

  // The window while Run runs, else null.
  HWND Window() const { return window_; }

  // The innermost window of this thread that runs and is shown, or null: the owner of a message
  // box when the thread has no active window.
  static HWND InnermostShownWindow();

  // True while the logic of this thread's innermost window runs a command.
  static bool CommandRuns();
  // The program ends: the message boxes (but the way out's question) and file dialogs of this
  // thread that are up give their refusing answer, and the innermost window ends with ProgramEnding
  // unless its logic is at work, in which case it ends when that work returns. The way out's end
  // handler.
  static void EndWindows();
  // The innermost view of this thread that runs, or null.
  static Win32View* Innermost();

  // The progress strip below the template's controls: a command's name over a bar that fills in
  // `length` (a known wait) or a busy bar (zero length); hidden when nothing runs. The window
  // grows by the strip's height while it shows, so that the template's controls keep their places.
  void ShowProgress(const std::wstring& name, Pauses::Duration length);
  void HideProgress();
  // The strip says that a loader call has not answered: `text` on two lines where the command's
  // name and its bar were.
  void ShowUnanswered(const std::wstring& text);
  // A close request while the logic runs a command: the strip says (in the unanswered call's
  // form) that the window closes when the command is done, and once the handler that runs it has
  // returned the logic gets the close request. Nothing while no command runs.
  void CloseWhenDone();

  // The resource id of the application icon.
  static constexpr int kAppIconId = 128;

  void SetText(int id, const std::wstring& text) override;
  std::wstring Text(int id) const override;
  void Enable(int id, bool enabled) override;
  bool IsEnabled(int id) const override;
  void Show(int id, bool visible) override;
  bool IsVisible(int id) const override;
  void SetItems(int id, const std::vector<std::wstring>& items) override;
  std::vector<std::wstring> Items(int id) const override;
  void Select(int id, int index) override;
  int Selection(int id) const override;
  void Close(int result) override;
  int RunChild(WindowLogic& child) override;
  void Beep() override;
  void SetAccessibleName(int id, const std::wstring& name) override;

 private:
  static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  static LRESULT CALLBACK MessageFilter(int code, WPARAM wparam, LPARAM lparam);

  INT_PTR Handle(UINT message, WPARAM wparam, LPARAM lparam);
  void Initialize();
  void OnCommand(WPARAM wparam, LPARAM lparam);
  void RequestClose();
  bool TakesEvents() const;
  template <typename Event>
  void Deliver(Event&& event);
  void Fail(std::exception_ptr failure);
  // The strip with its bar, or (two) a note in the room of the text and the bar, in two lines.
  void SetStripTextLines(bool two);
  static bool FitsOneLine(HWND control, const std::wstring& text);

  const ControlTemplate* FindTemplate(int id) const;
  HWND Control(int id) const;
  ControlKind KindOf(int id) const;
  // Keyboard focus must not stay on a control that can no longer take it.
  void MoveFocusAwayFrom(HWND control);

  void AdvanceProgress();
  std::wstring ClosingNote() const;
  // Keeps the controls, the strip's among them, centred in a window the operator made larger.
  void CentreControls();

  void LoadIcons();
  void PaintMinimised();

  WindowLogic& logic_;
  HWND owner_;
  HWND window_ = nullptr;
  Win32View* outer_ = nullptr;
  bool closed_ = false;
  int handler_depth_ = 0;
  std::exception_ptr failure_;
  HICON large_icon_ = nullptr;
  HICON small_icon_ = nullptr;
  POINT minimum_size_{0, 0};
  // Each control's place in the client area as the template gives it, and that area's size.
  std::vector<std::pair<HWND, RECT>> template_places_;
  SIZE template_client_{0, 0};
  bool progress_shown_ = false;
  bool unanswered_shown_ = false;
  std::wstring progress_name_;
  ULONGLONG wait_started_ = 0;
  Pauses::Duration wait_length_{0};
  bool close_when_done_ = false;
};

// Shows the progress of the running command in the innermost window of this thread. A loader
// call that has not answered shows there too, or before any window runs (start-up) in a small
// window of its own, captioned `caption`, whose close box is a close request as any window's.
class Win32ProgressDisplay final : public ProgressDisplay {
 public:
  explicit Win32ProgressDisplay(std::wstring caption = {});
  ~Win32ProgressDisplay() override;
  Win32ProgressDisplay(const Win32ProgressDisplay&) = delete;
  Win32ProgressDisplay& operator=(const Win32ProgressDisplay&) = delete;

  void ShowBusy(const std::wstring& name) override;
  void ShowWait(const std::wstring& name, Pauses::Duration length) override;
  void HideProgress() override;
  void ShowUnanswered(const std::wstring& text) override;
  void HideUnanswered() override;

  // The small window while it shows, else null.
  HWND UnansweredWindow() const { return unanswered_window_; }

 private:
  std::wstring caption_;
  HWND unanswered_window_ = nullptr;
};

}  // namespace kestova
