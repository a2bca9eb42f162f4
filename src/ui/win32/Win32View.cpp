#include "ui/win32/Win32View.h"

#include <commctrl.h>

#include <algorithm>
#include <string>
#include <utility>

#include "steps/StepTexts.h"
#include "ui/CommandScope.h"
#include "ui/WayOut.h"
#include "ui/win32/Win32Accessible.h"
#include "ui/win32/Win32Input.h"

namespace kestova {
namespace {

// The views that run on this thread, innermost first, and the filter of their modal loops.
thread_local Win32View* innermost_view = nullptr;
thread_local HHOOK message_filter = nullptr;

// How often a known wait's bar moves on.
constexpr UINT_PTR kProgressTimer = 0x7F03;

// The text of the small window that shows an unanswered call before any window runs.
constexpr int kUnansweredTextId = 100;

INT_PTR CALLBACK UnansweredWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM) {
  // The close box or Escape, should either get past the pump: a close request.
  if (message == WM_CLOSE || (message == WM_COMMAND && LOWORD(wparam) == IDCANCEL)) {
    NoteCloseRequest();
    SetWindowLongPtrW(window, DWLP_MSGRESULT, 0);
    return TRUE;
  }
  return message == WM_INITDIALOG ? TRUE : FALSE;
}

// A message box or file dialog of this thread that is up gets its refusing command; the tool's
// own windows (whose dialog procedure `views_procedure` is) are left alone.
BOOL CALLBACK RefuseBox(HWND window, LPARAM views_procedure) {
  wchar_t class_name[16] = {};
  GetClassNameW(window, class_name, 16);
  if (!IsWindowVisible(window) || std::wstring(class_name) != L"#32770") return TRUE;
  if (GetWindowLongPtrW(window, DWLP_DLGPROC) == views_procedure) return TRUE;
  // The way out's question (Yes/No) goes too, with its No: the way out then ends the process.
  PostMessageW(window, WM_COMMAND, GetDlgItem(window, IDYES) != nullptr ? IDNO : IDCANCEL, 0);
  return TRUE;
}
constexpr UINT kProgressTickMs = 100;

int ControlIdOf(WPARAM wparam) { return static_cast<short>(LOWORD(wparam)); }

bool IsButton(ControlKind kind) {
  return kind == ControlKind::kPushButton || kind == ControlKind::kDefaultPushButton;
}

// A dialog procedure's answer to a message whose result travels in DWLP_MSGRESULT.
INT_PTR Answer(HWND window, LRESULT result) {
  SetWindowLongPtrW(window, DWLP_MSGRESULT, result);
  return TRUE;
}

}  // namespace

Win32View::Win32View(WindowLogic& logic, HWND owner) : logic_(logic), owner_(owner) {}

Win32View::~Win32View() {
  if (large_icon_ != nullptr) DestroyIcon(large_icon_);
  if (small_icon_ != nullptr) DestroyIcon(small_icon_);
}

HWND Win32View::InnermostShownWindow() {
  for (Win32View* view = innermost_view; view != nullptr; view = view->outer_) {
    if (view->window_ != nullptr && IsWindowVisible(view->window_)) return view->window_;
  }
  return nullptr;
}

bool Win32View::CommandRuns() {
  return innermost_view != nullptr && innermost_view->logic_.IsBusy();
}

Win32View* Win32View::Innermost() { return innermost_view; }

int Win32View::Run() {
  // A window the program's end caught on its way must not appear.
  if (WayOut::Ending()) throw ProgramEnding();
  // The progress strip's bar is a common control: its class must be there before any window is.
  static const bool progress_class_registered = [] {
    INITCOMMONCONTROLSEX classes{sizeof(INITCOMMONCONTROLSEX), ICC_PROGRESS_CLASS};
    return InitCommonControlsEx(&classes) != FALSE;
  }();
  (void)progress_class_registered;
  PrepareAccessibleWindows();
  const DialogTemplateBuffer buffer(logic_.Template());
  outer_ = innermost_view;
  innermost_view = this;
  // Escape reaches the dialog manager as the Cancel command, indistinguishable from a click on a
  // button of id 2; the filter sees the key first and makes it a close request.
  const bool owns_filter = message_filter == nullptr;
  if (owns_filter) {
    message_filter = SetWindowsHookExW(WH_MSGFILTER, MessageFilter, nullptr, GetCurrentThreadId());
  }
  const INT_PTR result = DialogBoxIndirectParamW(GetModuleHandleW(nullptr), buffer.Get(), owner_,
                                                 DialogProc, reinterpret_cast<LPARAM>(this));
  if (owns_filter && message_filter != nullptr) {
    UnhookWindowsHookEx(message_filter);
    message_filter = nullptr;
  }
  innermost_view = outer_;
  outer_ = nullptr;
  window_ = nullptr;
  if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
  return static_cast<int>(result);
}

INT_PTR CALLBACK Win32View::DialogProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  Win32View* view = nullptr;
  if (message == WM_INITDIALOG) {
    view = reinterpret_cast<Win32View*>(lparam);
    view->window_ = window;
    SetWindowLongPtrW(window, DWLP_USER, lparam);
  } else {
    view = reinterpret_cast<Win32View*>(GetWindowLongPtrW(window, DWLP_USER));
  }
  if (view == nullptr) return FALSE;
  // No exception may cross the system's frames: the window ends, and Run throws it again.
  try {
    return view->Handle(message, wparam, lparam);
  } catch (...) {
    if (!view->failure_) view->failure_ = std::current_exception();
    view->closed_ = true;
    EndDialog(window, -1);
    return message == WM_INITDIALOG ? FALSE : TRUE;
  }
}

LRESULT CALLBACK Win32View::MessageFilter(int code, WPARAM wparam, LPARAM lparam) {
  MSG* message = reinterpret_cast<MSG*>(lparam);
  Win32View* view = innermost_view;
  if (code == MSGF_DIALOGBOX && view != nullptr && view->window_ != nullptr && message != nullptr &&
      message->message == WM_KEYDOWN && message->wParam == VK_ESCAPE &&
      (message->hwnd == view->window_ || IsChild(view->window_, message->hwnd))) {
    // An open drop-down list takes Escape to close itself.
    const LRESULT wants = SendMessageW(message->hwnd, WM_GETDLGCODE, message->wParam, lparam);
    if ((wants & (DLGC_WANTALLKEYS | DLGC_WANTMESSAGE)) == 0) {
      try {
        view->RequestClose();
      } catch (...) {
        if (!view->failure_) view->failure_ = std::current_exception();
        view->closed_ = true;
        EndDialog(view->window_, -1);
      }
      return TRUE;
    }
  }
  return CallNextHookEx(nullptr, code, wparam, lparam);
}

INT_PTR Win32View::Handle(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG:
      Initialize();
      return TRUE;
    case WM_COMMAND:
      OnCommand(wparam, lparam);
      return TRUE;
    case WM_CLOSE:
      // The close box, the system menu's Close and Alt+F4 all arrive here.
      RequestClose();
      return Answer(window_, 0);
    case WM_SETCURSOR:
      if (WaitCursorDepth() > 0 && IsWindowEnabled(window_)) {
        SetCursor(LoadCursorW(nullptr, IDC_WAIT));
        return Answer(window_, TRUE);
      }
      return FALSE;
    case WM_QUERYENDSESSION:
      // Log-off or shut-down: a running command is let finish, and the system shows the operator
      // why the tool holds the session up.
      if (CommandRuns()) {
        ShutdownBlockReasonCreate(window_, kCommandRunsAtSessionEnd);
        return Answer(window_, FALSE);
      }
      ShutdownBlockReasonDestroy(window_);
      return Answer(window_, TRUE);
    case WM_TIMER:
      if (wparam == kProgressTimer) {
        AdvanceProgress();
        return Answer(window_, 0);
      }
      return FALSE;
    case WM_SIZE:
      if (wparam != SIZE_MINIMIZED) CentreControls();
      return FALSE;
    case WM_GETMINMAXINFO:
      if (minimum_size_.x > 0) {
        reinterpret_cast<MINMAXINFO*>(lparam)->ptMinTrackSize = minimum_size_;
        return Answer(window_, 0);
      }
      return FALSE;
    case WM_PAINT:
      if (large_icon_ != nullptr && IsIconic(window_)) {
        PaintMinimised();
        return Answer(window_, 0);
      }
      return FALSE;
    case WM_QUERYDRAGICON:
      // One of the few messages whose result a dialog procedure returns directly.
      return reinterpret_cast<INT_PTR>(large_icon_);
    default:
      return FALSE;
  }
}

void Win32View::Initialize() {
  if (owner_ == nullptr) {
    LoadIcons();
    if (large_icon_ != nullptr) SendMessageW(window_, WM_SETICON, ICON_BIG, (LPARAM)large_icon_);
    if (small_icon_ != nullptr) SendMessageW(window_, WM_SETICON, ICON_SMALL, (LPARAM)small_icon_);
  }
  // The places the template gives, taken before the operator can size the window.
  RECT client_area;
  GetClientRect(window_, &client_area);
  template_client_ = SIZE{client_area.right, client_area.bottom};
  for (HWND child = GetWindow(window_, GW_CHILD); child != nullptr;
       child = GetWindow(child, GW_HWNDNEXT)) {
    RECT place;
    GetWindowRect(child, &place);
    MapWindowPoints(nullptr, window_, reinterpret_cast<POINT*>(&place), 2);
    template_places_.emplace_back(child, place);
  }
  // What a screen reader calls the controls whose text does not say it; the label before a list
  // or a drop-down list names it otherwise, as the system does.
  for (const ControlTemplate& control : logic_.Template().controls) {
    if (control.accessible_name != nullptr && control.id != kNoControlId) {
      kestova::SetAccessibleName(GetDlgItem(window_, control.id), control.accessible_name);
    }
  }
  if (logic_.Template().frame == WindowFrame::kSizing) {
    // The window may grow but never shrink below the size its template gives, with the room that
    // is kept for the progress strip.
    RECT client{0, 0, logic_.Template().width, logic_.Template().height + kProgressStripHeight};
    MapDialogRect(window_, &client);
    RECT outer = client;
    AdjustWindowRectEx(&outer, static_cast<DWORD>(GetWindowLongPtrW(window_, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongPtrW(window_, GWL_EXSTYLE)));
    minimum_size_ = POINT{outer.right - outer.left, outer.bottom - outer.top};
  }
  Deliver([this] { logic_.OnOpened(*this); });
}

void Win32View::OnCommand(WPARAM wparam, LPARAM lparam) {
  const int id = ControlIdOf(wparam);
  const HWND from = reinterpret_cast<HWND>(lparam);
  if (from == nullptr) {
    // The Cancel command that no control sent: Escape in a window without a button of id 2.
    if (id == IDCANCEL) RequestClose();
    return;
  }
  const ControlTemplate* control = FindTemplate(id);
  if (control == nullptr || from != Control(id) || !TakesEvents()) return;
  const WORD code = HIWORD(wparam);
  const bool selection_changed =
      (control->kind == ControlKind::kListBox && code == LBN_SELCHANGE) ||
      (control->kind == ControlKind::kDropDownList && code == CBN_SELCHANGE);
  if (IsButton(control->kind) && code == BN_CLICKED) {
    Deliver([this, id] { logic_.OnClicked(id); });
  } else if (selection_changed) {
    Deliver([this, id] { logic_.OnSelectionChanged(id); });
  }
}

void Win32View::RequestClose() {
  if (!TakesEvents()) {
    // Not the window's to decide while its command runs; with a loader call that has not
    // answered, the way out asks.
    if (!closed_ && logic_.IsBusy()) NoteCloseRequest();
    return;
  }
  Deliver([this] { logic_.OnCloseRequested(); });
}

bool Win32View::TakesEvents() const { return !closed_ && handler_depth_ == 0 && !logic_.IsBusy(); }

template <typename Event>
void Win32View::Deliver(Event&& event) {
  ++handler_depth_;
  try {
    event();
    // The close the operator asked for while the command ran.
    if (close_when_done_ && !closed_ && !logic_.IsBusy()) {
      close_when_done_ = false;
      logic_.OnCloseRequested();
    }
  } catch (...) {
    --handler_depth_;
    throw;
  }
  --handler_depth_;
  DropPendingInput();
  if (WayOut::Ending() && !closed_) Fail(std::make_exception_ptr(ProgramEnding()));
}

void Win32View::Fail(std::exception_ptr failure) {
  if (!failure_) failure_ = std::move(failure);
  closed_ = true;
  if (window_ != nullptr) EndDialog(window_, -1);
}

void Win32View::EndWindows() {
  // Each box gives its refusing answer (Cancel, or the OK of a box that has nothing else: the box
  // takes Cancel as OK then), and the command that showed it goes on to its next loader call,
  // which does not start. The tool's own windows are dialogs too, told apart by their procedure.
  EnumThreadWindows(GetCurrentThreadId(), RefuseBox, reinterpret_cast<LPARAM>(&DialogProc));
  Win32View* view = innermost_view;
  if (view != nullptr && view->window_ != nullptr && !view->closed_ && view->handler_depth_ == 0 &&
      !view->logic_.IsBusy()) {
    view->Fail(std::make_exception_ptr(ProgramEnding()));
  }
}

const ControlTemplate* Win32View::FindTemplate(int id) const {
  for (const ControlTemplate& control : logic_.Template().controls) {
    if (control.id == id && id != kNoControlId) return &control;
  }
  return nullptr;
}

HWND Win32View::Control(int id) const {
  if (window_ == nullptr || FindTemplate(id) == nullptr) return nullptr;
  return GetDlgItem(window_, id);
}

ControlKind Win32View::KindOf(int id) const {
  const ControlTemplate* control = FindTemplate(id);
  return control != nullptr ? control->kind : ControlKind::kText;
}

void Win32View::MoveFocusAwayFrom(HWND control) {
  if (control != nullptr && GetFocus() == control) {
    SendMessageW(window_, WM_NEXTDLGCTL, 0, FALSE);
  }
}

void Win32View::SetText(int id, const std::wstring& text) {
  if (HWND control = Control(id)) SetWindowTextW(control, text.c_str());
}

std::wstring Win32View::Text(int id) const {
  HWND control = Control(id);
  if (control == nullptr) return {};
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(
      GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
  return text;
}

void Win32View::Enable(int id, bool enabled) {
  HWND control = Control(id);
  if (control == nullptr) return;
  if (!enabled) MoveFocusAwayFrom(control);
  EnableWindow(control, enabled ? TRUE : FALSE);
}

bool Win32View::IsEnabled(int id) const {
  HWND control = Control(id);
  return control != nullptr && IsWindowEnabled(control);
}

void Win32View::Show(int id, bool visible) {
  HWND control = Control(id);
  if (control == nullptr) return;
  if (!visible) MoveFocusAwayFrom(control);
  ShowWindow(control, visible ? SW_SHOWNA : SW_HIDE);
}

bool Win32View::IsVisible(int id) const {
  // The control's own flag: the window itself is not shown yet while the logic opens it.
  HWND control = Control(id);
  return control != nullptr && (GetWindowLongPtrW(control, GWL_STYLE) & WS_VISIBLE) != 0;
}

void Win32View::SetItems(int id, const std::vector<std::wstring>& items) {
  HWND control = Control(id);
  if (control == nullptr) return;
  const bool list = KindOf(id) == ControlKind::kListBox;
  if (!list && KindOf(id) != ControlKind::kDropDownList) return;
  SendMessageW(control, list ? LB_RESETCONTENT : CB_RESETCONTENT, 0, 0);
  for (const std::wstring& item : items) {
    SendMessageW(control, list ? LB_ADDSTRING : CB_ADDSTRING, 0,
                 reinterpret_cast<LPARAM>(item.c_str()));
  }
}

std::vector<std::wstring> Win32View::Items(int id) const {
  HWND control = Control(id);
  std::vector<std::wstring> items;
  if (control == nullptr) return items;
  const bool list = KindOf(id) == ControlKind::kListBox;
  if (!list && KindOf(id) != ControlKind::kDropDownList) return items;
  const LRESULT count = SendMessageW(control, list ? LB_GETCOUNT : CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    const LRESULT length =
        SendMessageW(control, list ? LB_GETTEXTLEN : CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0);
    if (length < 0) break;
    std::wstring item(static_cast<std::size_t>(length) + 1, L'\0');
    const LRESULT copied =
        SendMessageW(control, list ? LB_GETTEXT : CB_GETLBTEXT, static_cast<WPARAM>(i),
                     reinterpret_cast<LPARAM>(item.data()));
    item.resize(copied < 0 ? 0 : static_cast<std::size_t>(copied));
    items.push_back(std::move(item));
  }
  return items;
}

void Win32View::Select(int id, int index) {
  HWND control = Control(id);
  if (control == nullptr) return;
  // Neither message notifies the window: a change made by the logic is never reported back.
  if (KindOf(id) == ControlKind::kListBox) {
    SendMessageW(control, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
  } else if (KindOf(id) == ControlKind::kDropDownList) {
    SendMessageW(control, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
  }
}

int Win32View::Selection(int id) const {
  HWND control = Control(id);
  if (control == nullptr) return -1;
  LRESULT index = -1;
  if (KindOf(id) == ControlKind::kListBox) {
    index = SendMessageW(control, LB_GETCURSEL, 0, 0);
  } else if (KindOf(id) == ControlKind::kDropDownList) {
    index = SendMessageW(control, CB_GETCURSEL, 0, 0);
  }
  return index < 0 ? -1 : static_cast<int>(index);
}

void Win32View::Close(int result) {
  if (window_ == nullptr || closed_) return;
  closed_ = true;
  EndDialog(window_, result);
}

int Win32View::RunChild(WindowLogic& child) {
  Win32View view(child, window_);
  return view.Run();
}

void Win32View::Beep() { MessageBeep(MB_OK); }

void Win32View::SetAccessibleName(int id, const std::wstring& name) {
  kestova::SetAccessibleName(Control(id), name);
}

void Win32View::ShowProgress(const std::wstring& name, Pauses::Duration length) {
  if (window_ == nullptr) return;
  // The note stays until the window goes; the command's progress is behind it.
  if (close_when_done_) {
    progress_name_ = name;
    ShowUnanswered(ClosingNote());
    return;
  }
  HWND text = GetDlgItem(window_, kProgressTextId);
  HWND bar = GetDlgItem(window_, kProgressBarId);
  progress_name_ = name;
  wait_length_ = length;
  // A screen reader reads the bar by the command it shows.
  kestova::SetAccessibleName(bar, name);
  SetStripTextLines(false);
  const LONG_PTR style = GetWindowLongPtrW(bar, GWL_STYLE);
  if (length.count() > 0) {
    SendMessageW(bar, PBM_SETMARQUEE, FALSE, 0);
    SetWindowLongPtrW(bar, GWL_STYLE, style & ~static_cast<LONG_PTR>(PBS_MARQUEE));
    SendMessageW(bar, PBM_SETRANGE32, 0, static_cast<LPARAM>(length.count()));
    wait_started_ = GetTickCount64();
    AdvanceProgress();
    SetTimer(window_, kProgressTimer, kProgressTickMs, nullptr);
  } else {
    KillTimer(window_, kProgressTimer);
    SetWindowTextW(text, name.c_str());
    // No end to show: the bar runs to say that something goes on.
    SetWindowLongPtrW(bar, GWL_STYLE, style | PBS_MARQUEE);
    SendMessageW(bar, PBM_SETMARQUEE, TRUE, 0);
  }
  if (progress_shown_) return;
  progress_shown_ = true;
  ShowWindow(text, SW_SHOWNA);
  ShowWindow(bar, SW_SHOWNA);
}

void Win32View::AdvanceProgress() {
  const auto elapsed = std::min<long long>(static_cast<long long>(GetTickCount64() - wait_started_),
                                           wait_length_.count());
  SendMessageW(GetDlgItem(window_, kProgressBarId), PBM_SETPOS, static_cast<WPARAM>(elapsed), 0);
  const std::wstring text = progress_name_ + L": " + std::to_wstring(elapsed / 1000) + L" s of " +
                            std::to_wstring(wait_length_.count() / 1000) + L" s";
  SetWindowTextW(GetDlgItem(window_, kProgressTextId), text.c_str());
}

void Win32View::HideProgress() {
  if (window_ == nullptr || !progress_shown_) return;
  progress_shown_ = false;
  SetStripTextLines(false);
  KillTimer(window_, kProgressTimer);
  HWND bar = GetDlgItem(window_, kProgressBarId);
  SendMessageW(bar, PBM_SETMARQUEE, FALSE, 0);
  ShowWindow(GetDlgItem(window_, kProgressTextId), SW_HIDE);
  ShowWindow(bar, SW_HIDE);
}

void Win32View::ShowUnanswered(const std::wstring& text) {
  if (window_ == nullptr) return;
  const std::wstring command = progress_name_;
  const bool closing = std::exchange(close_when_done_, false);
  ShowProgress(text, Pauses::Duration{0});
  close_when_done_ = closing;
  // The strip's text is the call's, its command still the one that runs.
  progress_name_ = command;
  SetStripTextLines(!FitsOneLine(GetDlgItem(window_, kProgressTextId), text));
}

void Win32View::CloseWhenDone() {
  if (window_ == nullptr || closed_ || !logic_.IsBusy()) return;
  close_when_done_ = true;
  ShowUnanswered(ClosingNote());
}

std::wstring Win32View::ClosingNote() const {
  // The main window's close ends the program; a dialog's closes the dialog.
  const std::wstring window = owner_ == nullptr ? step_text::kAppName : logic_.Template().caption;
  return WayOut::ClosingNote(window, progress_name_);
}

// Whether `text` fits the width of the static control `control` in the control's font.
bool Win32View::FitsOneLine(HWND control, const std::wstring& text) {
  RECT place{};
  GetClientRect(control, &place);
  HDC context = GetDC(control);
  if (context == nullptr) return true;
  const HGDIOBJ old_font =
      SelectObject(context, reinterpret_cast<HGDIOBJ>(SendMessageW(control, WM_GETFONT, 0, 0)));
  SIZE extent{};
  const bool measured =
      GetTextExtentPoint32W(context, text.c_str(), static_cast<int>(text.size()), &extent) != 0;
  SelectObject(context, old_font);
  ReleaseDC(control, context);
  return !measured || extent.cx <= place.right - place.left;
}

void Win32View::SetStripTextLines(bool two) {
  if (unanswered_shown_ == two) return;
  unanswered_shown_ = two;
  HWND text = GetDlgItem(window_, kProgressTextId);
  HWND bar = GetDlgItem(window_, kProgressBarId);
  // A note takes the bar's place; one longer than the strip takes its room too, in two lines.
  RECT area{0, 0, 0, two ? kProgressTextHeight + 1 + kProgressBarHeight : kProgressTextHeight};
  MapDialogRect(window_, &area);
  RECT place;
  GetWindowRect(text, &place);
  SetWindowPos(text, nullptr, 0, 0, place.right - place.left, area.bottom,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  ShowWindow(bar, two ? SW_HIDE : SW_SHOWNA);
  InvalidateRect(window_, nullptr, TRUE);
}

void Win32View::CentreControls() {
  if (template_places_.empty()) return;
  RECT client;
  GetClientRect(window_, &client);
  const int dx = std::max(0, static_cast<int>(client.right - template_client_.cx) / 2);
  const int dy = std::max(0, static_cast<int>(client.bottom - template_client_.cy) / 2);
  for (const auto& [control, place] : template_places_) {
    SetWindowPos(control, nullptr, place.left + dx, place.top + dy, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  InvalidateRect(window_, nullptr, TRUE);
}

void Win32ProgressDisplay::ShowBusy(const std::wstring& name) {
  if (Win32View* view = Win32View::Innermost()) view->ShowProgress(name, Pauses::Duration{0});
}

void Win32ProgressDisplay::ShowWait(const std::wstring& name, Pauses::Duration length) {
  if (Win32View* view = Win32View::Innermost()) view->ShowProgress(name, length);
}

void Win32ProgressDisplay::HideProgress() {
  if (Win32View* view = Win32View::Innermost()) view->HideProgress();
}

Win32ProgressDisplay::Win32ProgressDisplay(std::wstring caption) : caption_(std::move(caption)) {}

Win32ProgressDisplay::~Win32ProgressDisplay() { HideUnanswered(); }

void Win32ProgressDisplay::ShowUnanswered(const std::wstring& text) {
  if (Win32View* view = Win32View::Innermost(); view != nullptr && view->Window() != nullptr) {
    view->ShowUnanswered(text);
    return;
  }
  if (unanswered_window_ == nullptr) {
    // Start-up: the main window does not exist yet, and without this one nothing would show
    // that the tool is alive, nor offer a close box to ask about.
    static constexpr ControlTemplate kControls[] = {
        {kUnansweredTextId, ControlKind::kText, L"", 7, 7, 160, 18}};
    const DialogTemplate dialog_template{caption_.c_str(), 174, 32, kControls};
    const DialogTemplateBuffer buffer(dialog_template);
    unanswered_window_ = CreateDialogIndirectParamW(GetModuleHandleW(nullptr), buffer.Get(),
                                                    nullptr, UnansweredWindowProc, 0);
    if (unanswered_window_ == nullptr) return;
    ShowWindow(unanswered_window_, SW_SHOWNORMAL);
  }
  SetDlgItemTextW(unanswered_window_, kUnansweredTextId, text.c_str());
}

void Win32ProgressDisplay::HideUnanswered() {
  if (unanswered_window_ == nullptr) return;
  DestroyWindow(unanswered_window_);
  unanswered_window_ = nullptr;
}

void Win32View::LoadIcons() {
  const HINSTANCE module = GetModuleHandleW(nullptr);
  large_icon_ = static_cast<HICON>(LoadImageW(module, MAKEINTRESOURCEW(kAppIconId), IMAGE_ICON,
                                              GetSystemMetrics(SM_CXICON),
                                              GetSystemMetrics(SM_CYICON), LR_DEFAULTCOLOR));
  small_icon_ = static_cast<HICON>(LoadImageW(module, MAKEINTRESOURCEW(kAppIconId), IMAGE_ICON,
                                              GetSystemMetrics(SM_CXSMICON),
                                              GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
}

void Win32View::PaintMinimised() {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window_, &paint);
  SendMessageW(window_, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
  RECT client;
  GetClientRect(window_, &client);
  const int x = (client.right - client.left - GetSystemMetrics(SM_CXICON) + 1) / 2;
  const int y = (client.bottom - client.top - GetSystemMetrics(SM_CYICON) + 1) / 2;
  DrawIcon(dc, x, y, large_icon_);
  EndPaint(window_, &paint);
}

}  // namespace kestova
