// The Win32 view over a template that uses every control kind: the window it builds, the events
// it reports and the ones it drops.
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, which it builds on.
#include <commctrl.h>
#include <oleacc.h>

#include <algorithm>
#include <cwctype>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "ViewTestRig.h"
#include "binding/LoaderWorker.h"
#include "binding/WorkerRobotLibrary.h"
#include "dialogs/CalibratePositionsDialog.h"
#include "dialogs/DriveConfigDialog.h"
#include "dialogs/MainDialog.h"
#include "fixtures/FakePrompter.h"
#include "fixtures/LatchedLibrary.h"
#include "fixtures/WindowRigs.h"
#include "ui/CommandProgress.h"
#include "ui/WayOut.h"
#include "ui/win32/DialogTemplateBuffer.h"
#include "ui/win32/Win32Pauses.h"
#include "ui/win32/Win32Prompter.h"
#include "ui/win32/Win32View.h"

namespace kestova::test {
namespace {

enum : int {
  kList = 10,
  kDescription = 11,
  kStep = 12,
  kDisplay = 13,
  kLabel = 14,
  kChoice = 15,
  kBusyCommand = 20,
  kChildCommand = 21,
};

constexpr ControlTemplate kControls[] = {
    {kList, ControlKind::kListBox, L"", 7, 7, 64, 53},
    {kDescription, ControlKind::kBorderedText, L"Description", 77, 7, 187, 53},
    {kStep, ControlKind::kPushButton, L"<<", 7, 84, 25, 14},
    {kDisplay, ControlKind::kCentredText, L"150", 43, 87, 13, 8},
    {kLabel, ControlKind::kText, L"Tom & Jerry", 7, 103, 60, 8},
    {kNoControlId, ControlKind::kText, L"Location", 173, 12, 28, 8},
    {kChoice, ControlKind::kDropDownList, L"", 157, 28, 74, 30},
    {kBusyCommand, ControlKind::kPushButton, L"Busy", 110, 75, 91, 14},
    {kChildCommand, ControlKind::kPushButton, L"Child", 110, 97, 49, 14},
    {kOkCommandId, ControlKind::kDefaultPushButton, L"OK", 172, 141, 50, 14},
    {kCancelCommandId, ControlKind::kPushButton, L"Cancel", 236, 141, 50, 14},
};
constexpr DialogTemplate kTemplate{L"Every Kind", 293, 162, kControls, WindowFrame::kSizing};

constexpr ControlTemplate kChildControls[] = {
    {kOkCommandId, ControlKind::kDefaultPushButton, L"Close", 60, 40, 50, 14},
};
constexpr DialogTemplate kChildTemplate{L"Child", 120, 60, kChildControls, WindowFrame::kModal};

std::wstring ClassOf(HWND window) {
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  return name;
}

std::wstring WindowText(HWND window) {
  wchar_t text[256] = {};
  GetWindowTextW(window, text, 256);
  return text;
}

LONG_PTR StyleOf(HWND window) { return GetWindowLongPtrW(window, GWL_STYLE); }

// The rectangle of a control in its dialog's client coordinates.
RECT ClientRectOf(HWND dialog, HWND control) {
  RECT rect;
  GetWindowRect(control, &rect);
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

// As the dialog manager places a control: position and size each converted on their own.
RECT InPixels(HWND dialog, int x, int y, int width, int height) {
  RECT units{x, y, width, height};
  MapDialogRect(dialog, &units);
  return RECT{units.left, units.top, units.left + units.right, units.top + units.bottom};
}

void ExpectSameRect(const RECT& actual, const RECT& expected, const std::string& what) {
  EXPECT_EQ(actual.left, expected.left) << what;
  EXPECT_EQ(actual.top, expected.top) << what;
  EXPECT_EQ(actual.right, expected.right) << what;
  EXPECT_EQ(actual.bottom, expected.bottom) << what;
}

std::wstring ExpectedClass(ControlKind kind) {
  switch (kind) {
    case ControlKind::kPushButton:
    case ControlKind::kDefaultPushButton:
      return L"Button";
    case ControlKind::kListBox:
      return L"ListBox";
    case ControlKind::kDropDownList:
      return L"ComboBox";
    default:
      return L"Static";
  }
}

// Every control of the table stands at its rectangle in the dialog units of the dialog font, in
// its class, with its text, in tab order; the client area is the template's size and the room kept
// for the progress strip below it.
void ExpectBuiltFromTemplate(HWND dialog, const DialogTemplate& dialog_template) {
  RECT client;
  GetClientRect(dialog, &client);
  const RECT template_area = InPixels(dialog, 0, 0, dialog_template.width, dialog_template.height);
  const RECT expected_client =
      InPixels(dialog, 0, 0, dialog_template.width, dialog_template.height + kProgressStripHeight);
  EXPECT_EQ(client.right, expected_client.right);
  EXPECT_EQ(client.bottom, expected_client.bottom);
  EXPECT_EQ(WindowText(dialog), dialog_template.caption);

  HWND control = GetWindow(dialog, GW_CHILD);
  for (const ControlTemplate& entry : dialog_template.controls) {
    ASSERT_NE(control, nullptr) << "missing control " << entry.id;
    const std::string what = "control " + std::to_string(entry.id);
    EXPECT_EQ(static_cast<short>(GetDlgCtrlID(control)), entry.id) << what;
    EXPECT_EQ(ClassOf(control), ExpectedClass(entry.kind)) << what;
    const RECT expected = InPixels(dialog, entry.x, entry.y, entry.width, entry.height);
    const RECT actual = ClientRectOf(dialog, control);
    if (entry.kind == ControlKind::kDropDownList) {
      // The closed box is as high as the font makes it; the template's height is the open list's.
      EXPECT_EQ(actual.left, expected.left) << what;
      EXPECT_EQ(actual.top, expected.top) << what;
      EXPECT_EQ(actual.right, expected.right) << what;
    } else {
      ExpectSameRect(actual, expected, what);
      EXPECT_EQ(WindowText(control), entry.text) << what;
    }
    control = GetWindow(control, GW_HWNDNEXT);
  }
  // Then the progress strip, hidden in its room below the template until a command runs.
  for (const int strip_id : {kProgressTextId, kProgressBarId}) {
    ASSERT_NE(control, nullptr) << "missing progress strip control " << strip_id;
    EXPECT_EQ(GetDlgCtrlID(control), strip_id);
    EXPECT_FALSE(StyleOf(control) & WS_VISIBLE);
    EXPECT_GE(ClientRectOf(dialog, control).top, template_area.bottom);
    EXPECT_LE(ClientRectOf(dialog, control).bottom, client.bottom);
    control = GetWindow(control, GW_HWNDNEXT);
  }
  EXPECT_EQ(control, nullptr) << "a control that the table does not have";
}

TEST(Win32ViewTest, BuildsEveryControlKindFromTheTemplate) {
  RecordingLogic logic(kTemplate);
  logic.on_opened = [](View& view) {
    HWND dialog = static_cast<Win32View&>(view).Window();
    ExpectBuiltFromTemplate(dialog, kTemplate);

    HWND list = GetDlgItem(dialog, kList);
    EXPECT_TRUE(StyleOf(list) & LBS_NOTIFY);
    EXPECT_FALSE(StyleOf(list) & LBS_SORT);
    EXPECT_FALSE(StyleOf(list) & LBS_MULTIPLESEL);
    HWND choice = GetDlgItem(dialog, kChoice);
    EXPECT_EQ(StyleOf(choice) & 0x3, CBS_DROPDOWNLIST);
    EXPECT_FALSE(StyleOf(choice) & CBS_SORT);
    EXPECT_EQ(StyleOf(GetDlgItem(dialog, kOkCommandId)) & BS_TYPEMASK, BS_DEFPUSHBUTTON);
    EXPECT_EQ(StyleOf(GetDlgItem(dialog, kStep)) & BS_TYPEMASK, BS_PUSHBUTTON);
    // The dialog manager draws a control's border in the system's 3-D look.
    HWND description = GetDlgItem(dialog, kDescription);
    EXPECT_TRUE((StyleOf(description) & WS_BORDER) ||
                (GetWindowLongPtrW(description, GWL_EXSTYLE) & WS_EX_CLIENTEDGE));
    EXPECT_EQ(StyleOf(GetDlgItem(dialog, kDisplay)) & SS_TYPEMASK, SS_CENTER);
    EXPECT_EQ(StyleOf(GetDlgItem(dialog, kLabel)) & SS_TYPEMASK, SS_LEFT);
    view.Close(9);
  };
  EXPECT_EQ(Win32View(logic, nullptr).Run(), 9);
  EXPECT_EQ(logic.events, std::vector<std::string>{"opened"});
}

// The program's three windows, from their own tables.
TEST(Win32ViewTest, BuildsTheProgramsWindowsFromTheirTemplates) {
  for (const DialogTemplate* table :
       {&MainDialog::Table(), &CalibratePositionsDialog::Table(), &DriveConfigDialog::Table()}) {
    RecordingLogic logic(*table);
    logic.on_opened = [table](View& view) {
      HWND window = static_cast<Win32View&>(view).Window();
      ExpectBuiltFromTemplate(window, *table);
      const bool sizing = table->frame == WindowFrame::kSizing;
      EXPECT_EQ((StyleOf(window) & WS_THICKFRAME) != 0, sizing) << WindowText(window).size();
      EXPECT_EQ((StyleOf(window) & DS_MODALFRAME) != 0, !sizing);
      view.Close(3);
    };
    EXPECT_EQ(Win32View(logic, nullptr).Run(), 3);
  }
}

// What the logic sets reaches the control, reads back the same, and reports no event.
TEST(Win32ViewTest, TextEnableShowItemsAndSelectionReachTheControls) {
  RecordingLogic logic(kTemplate);
  logic.on_opened = [](View& view) {
    HWND dialog = static_cast<Win32View&>(view).Window();
    view.SetText(kDisplay, L"-12");
    EXPECT_EQ(WindowText(GetDlgItem(dialog, kDisplay)), L"-12");
    EXPECT_EQ(view.Text(kDisplay), L"-12");
    view.SetText(kStep, L"\u00e9\u4e2d >>");
    EXPECT_EQ(WindowText(GetDlgItem(dialog, kStep)), L"\u00e9\u4e2d >>");

    view.Enable(kStep, false);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, kStep)));
    EXPECT_FALSE(view.IsEnabled(kStep));
    view.Enable(kStep, true);
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, kStep)));
    EXPECT_TRUE(view.IsEnabled(kStep));

    view.Show(kLabel, false);
    EXPECT_FALSE(StyleOf(GetDlgItem(dialog, kLabel)) & WS_VISIBLE);
    EXPECT_FALSE(view.IsVisible(kLabel));
    view.Show(kLabel, true);
    EXPECT_TRUE(StyleOf(GetDlgItem(dialog, kLabel)) & WS_VISIBLE);
    EXPECT_TRUE(view.IsVisible(kLabel));

    // Insertion order, not sorted.
    const std::vector<std::wstring> positions{L"Right Bin", L"Printer", L"Recorder", L"Pick Depth"};
    view.SetItems(kList, positions);
    EXPECT_EQ(view.Items(kList), positions);
    EXPECT_EQ(SendMessageW(GetDlgItem(dialog, kList), LB_GETCOUNT, 0, 0), 4);
    EXPECT_EQ(view.Selection(kList), -1);
    view.Select(kList, 2);
    EXPECT_EQ(SendMessageW(GetDlgItem(dialog, kList), LB_GETCURSEL, 0, 0), 2);
    EXPECT_EQ(view.Selection(kList), 2);
    view.Select(kList, -1);
    EXPECT_EQ(view.Selection(kList), -1);

    const std::vector<std::wstring> places{L"Non Robotic", L"Robotic Top", L"Robotic Bottom"};
    view.SetItems(kChoice, places);
    view.Select(kChoice, 1);
    EXPECT_EQ(view.Items(kChoice), places);
    EXPECT_EQ(SendMessageW(GetDlgItem(dialog, kChoice), CB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(view.Selection(kChoice), 1);
    // Refilling drops the old items and the selection.
    view.SetItems(kChoice, {L"Non Robotic", L"Robotic"});
    EXPECT_EQ(view.Items(kChoice), (std::vector<std::wstring>{L"Non Robotic", L"Robotic"}));
    EXPECT_EQ(view.Selection(kChoice), -1);
  };
  EXPECT_EQ(StepScript::Run(logic, {}), StepScript::kScriptDone);
  EXPECT_EQ(logic.events, std::vector<std::string>{"opened"});
}

struct EventCase {
  const char* name;
  std::vector<StepScript::Step> steps;
  std::vector<std::string> expected;
};

void RunEventCase(const EventCase& event_case, bool busy = false) {
  RecordingLogic logic(kTemplate);
  logic.close_on_request = false;
  logic.on_opened = [](View& view) {
    view.SetItems(kList, {L"Left Bin", L"Right Bin", L"Printer"});
    view.Select(kList, 0);
    view.SetItems(kChoice, {L"Non Robotic", L"Robotic Top", L"Robotic Bottom"});
    view.Select(kChoice, 0);
  };
  logic.busy = busy;
  EXPECT_EQ(StepScript::Run(logic, event_case.steps), StepScript::kScriptDone) << event_case.name;
  std::vector<std::string> expected{"opened"};
  expected.insert(expected.end(), event_case.expected.begin(), event_case.expected.end());
  EXPECT_EQ(logic.events, expected) << event_case.name;
}

// The point of item `index` of the list box.
LPARAM ItemPoint(HWND list, int index) {
  RECT item;
  SendMessageW(list, LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
  return MAKELPARAM((item.left + item.right) / 2, (item.top + item.bottom) / 2);
}

std::vector<EventCase> UserEventCases() {
  auto item = [](int id) { return [id](HWND d) { return GetDlgItem(d, id); }; };
  return {
      {"button message",
       {[=](HWND d) { SendMessageW(item(kStep)(d), BM_CLICK, 0, 0); }},
       {"click 12"}},
      {"mouse click on a button",
       {[=](HWND d) { PostMouseClick(item(kStep)(d), CentreOf(item(kStep)(d))); }},
       {"click 12"}},
      {"Enter chooses the default button",
       {[=](HWND d) { SetFocus(item(kList)(d)); },
        [=](HWND d) { PostKey(item(kList)(d), VK_RETURN); }},
       {"click 1"}},
      // The focus moved as Tab moves it: the dialog manager makes the button the default.
      {"Enter presses the focused button",
       {[=](HWND d) { SendMessageW(d, WM_NEXTDLGCTL, (WPARAM)item(kStep)(d), TRUE); },
        [=](HWND d) { PostKey(item(kStep)(d), VK_RETURN); }},
       {"click 12"}},
      {"a button of id 2 is a click, not a close request",
       {[=](HWND d) {
         PostMouseClick(item(kCancelCommandId)(d), CentreOf(item(kCancelCommandId)(d)));
       }},
       {"click 2"}},
      {"close box", {[](HWND d) { PostMessageW(d, WM_CLOSE, 0, 0); }}, {"close"}},
      {"system menu Close",
       {[](HWND d) { PostMessageW(d, WM_SYSCOMMAND, SC_CLOSE, 0); }},
       {"close"}},
      // The context code (bit 29) says that Alt is down.
      {"Alt+F4",
       {[](HWND d) { PostMessageW(d, WM_SYSKEYDOWN, VK_F4, static_cast<LPARAM>(0x20000001)); }},
       {"close"}},
      {"Escape",
       {[=](HWND d) { SetFocus(item(kStep)(d)); },
        [=](HWND d) { PostKey(item(kStep)(d), VK_ESCAPE); }},
       {"close"}},
      {"mouse on another list item, then on the chosen item again",
       {[=](HWND d) { PostMouseClick(item(kList)(d), ItemPoint(item(kList)(d), 2)); },
        [=](HWND d) { PostMouseClick(item(kList)(d), ItemPoint(item(kList)(d), 2)); }},
       {"select 10", "select 10"}},
      {"arrow key in the list",
       {[=](HWND d) { SetFocus(item(kList)(d)); },
        [=](HWND d) { PostKey(item(kList)(d), VK_DOWN); }},
       {"select 10"}},
      {"arrow key in the drop-down list",
       {[=](HWND d) { SetFocus(item(kChoice)(d)); },
        [=](HWND d) { PostKey(item(kChoice)(d), VK_DOWN); }},
       {"select 15"}},
      {"mouse on a static text",
       {[=](HWND d) { PostMouseClick(item(kDisplay)(d), CentreOf(item(kDisplay)(d))); }},
       {}},
  };
}

TEST(Win32ViewTest, ReportsEachUserActionOnceByControlId) {
  for (const EventCase& event_case : UserEventCases()) RunEventCase(event_case);
}

// While the logic says it is busy, nothing the operator does reaches it.
TEST(Win32ViewTest, ReportsNothingWhileTheLogicIsBusy) {
  for (const EventCase& event_case : UserEventCases()) {
    EventCase quiet{event_case.name, event_case.steps, {}};
    RunEventCase(quiet, /*busy=*/true);
  }
}

// A command that runs with the logic busy: what the operator does meanwhile is dropped, during
// the command's pauses and after them, and is not replayed when the command ends.
TEST(Win32ViewTest, DropsInputDuringABusyCommandAndNeverReplaysIt) {
  RecordingLogic logic(kTemplate);
  Win32Pauses pauses;
  logic.on_clicked = [&](View& view, int id) {
    if (id != kBusyCommand) return;
    HWND dialog = static_cast<Win32View&>(view).Window();
    HWND step = GetDlgItem(dialog, kStep);
    logic.busy = true;
    PostMouseClick(step, CentreOf(step));
    PostMessageW(step, BM_CLICK, 0, 0);
    PostMessageW(dialog, WM_CLOSE, 0, 0);
    PostKey(step, VK_ESCAPE);
    pauses.Pause(Pauses::Duration{0});
    // Arrives after the last pause: still queued when the command ends.
    PostMouseClick(step, CentreOf(step));
    PostKey(step, VK_SPACE);
    logic.busy = false;
  };
  auto click = [](int id) {
    return [id](HWND d) { PostMouseClick(GetDlgItem(d, id), CentreOf(GetDlgItem(d, id))); };
  };
  EXPECT_EQ(StepScript::Run(logic, {click(kBusyCommand), click(kStep)}), StepScript::kScriptDone);
  EXPECT_EQ(logic.events, (std::vector<std::string>{"opened", "click 20", "click 12"}));
}

// A handler that changes controls gets no event back, even from a control that would notify.
TEST(Win32ViewTest, ChangesMadeByTheLogicAreNotReported) {
  RecordingLogic logic(kTemplate);
  logic.on_clicked = [](View& view, int id) {
    if (id != kStep) return;
    view.SetItems(kList, {L"A", L"B"});
    view.Select(kList, 1);
    view.SetItems(kChoice, {L"A", L"B"});
    view.Select(kChoice, 1);
    view.SetText(kStep, L">>");
  };
  EXPECT_EQ(
      StepScript::Run(logic, {[](HWND d) { SendMessageW(GetDlgItem(d, kStep), BM_CLICK, 0, 0); }}),
      StepScript::kScriptDone);
  EXPECT_EQ(logic.events, (std::vector<std::string>{"opened", "click 12"}));
}

TEST(Win32ViewTest, RunsAChildOwnedByTheWindowAndReturnsItsResult) {
  RecordingLogic child(kChildTemplate);
  HWND parent = nullptr;
  child.on_opened = [&](View& view) {
    HWND window = static_cast<Win32View&>(view).Window();
    EXPECT_EQ(GetWindow(window, GW_OWNER), parent);
    EXPECT_FALSE(IsWindowEnabled(parent));
    EXPECT_TRUE(StyleOf(window) & DS_MODALFRAME);
    EXPECT_FALSE(StyleOf(window) & WS_THICKFRAME);
    ExpectBuiltFromTemplate(window, kChildTemplate);
    view.Close(42);
  };
  RecordingLogic logic(kTemplate);
  int child_result = 0;
  logic.on_clicked = [&](View& view, int id) {
    if (id != kChildCommand) return;
    parent = static_cast<Win32View&>(view).Window();
    child_result = view.RunChild(child);
    EXPECT_TRUE(IsWindowEnabled(parent));
  };
  EXPECT_EQ(StepScript::Run(logic, {[](HWND d) {
                              SendMessageW(GetDlgItem(d, kChildCommand), BM_CLICK, 0, 0);
                            }}),
            StepScript::kScriptDone);
  EXPECT_EQ(child_result, 42);
  EXPECT_EQ(child.events, std::vector<std::string>{"opened"});
}

// The main window: a sizing frame without minimise or maximise box, in the task bar, the icon of
// the executable, and never smaller than its template.
TEST(Win32ViewTest, MainWindowHasItsFrameIconAndMinimumSize) {
  RecordingLogic logic(kTemplate);
  logic.on_opened = [](View& view) {
    HWND window = static_cast<Win32View&>(view).Window();
    const LONG_PTR style = StyleOf(window);
    EXPECT_TRUE(style & WS_THICKFRAME);
    EXPECT_TRUE(style & WS_SYSMENU);
    EXPECT_FALSE(style & WS_MINIMIZEBOX);
    EXPECT_FALSE(style & WS_MAXIMIZEBOX);
    EXPECT_TRUE(GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_APPWINDOW);
    EXPECT_EQ(GetWindow(window, GW_OWNER), nullptr);

    const HICON big = reinterpret_cast<HICON>(SendMessageW(window, WM_GETICON, ICON_BIG, 0));
    EXPECT_NE(big, nullptr);
    EXPECT_NE(SendMessageW(window, WM_GETICON, ICON_SMALL, 0), 0);
    EXPECT_EQ(reinterpret_cast<HICON>(SendMessageW(window, WM_QUERYDRAGICON, 0, 0)), big);

    RECT frame;
    GetWindowRect(window, &frame);
    MINMAXINFO limits{};
    SendMessageW(window, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
    EXPECT_EQ(limits.ptMinTrackSize.x, frame.right - frame.left);
    EXPECT_EQ(limits.ptMinTrackSize.y, frame.bottom - frame.top);
  };
  EXPECT_EQ(StepScript::Run(logic, {}), StepScript::kScriptDone);
}

// Pauses keep the windows painted and their timers running, but no input survives them.
TEST(Win32PausesTest, DispatchesAllButInputAndDropsTheInput) {
  RecordingLogic logic(kTemplate);
  Win32Pauses pauses;
  bool posted_seen = false;
  bool input_left = true;
  logic.on_opened = [&](View& view) {
    HWND dialog = static_cast<Win32View&>(view).Window();
    HWND step = GetDlgItem(dialog, kStep);
    PostMouseClick(step, CentreOf(step));
    PostKey(step, VK_SPACE);
    // A message that is no input: the pause hands it on (here it pushes the button in).
    PostMessageW(step, BM_SETSTATE, TRUE, 0);
    pauses.Pause(Pauses::Duration{0});
    posted_seen = (SendMessageW(step, BM_GETSTATE, 0, 0) & BST_PUSHED) != 0;
    MSG message;
    input_left = PeekMessageW(&message, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_NOREMOVE) ||
                 PeekMessageW(&message, nullptr, WM_MOUSEFIRST, WM_MOUSELAST, PM_NOREMOVE);
  };
  EXPECT_EQ(StepScript::Run(logic, {}), StepScript::kScriptDone);
  EXPECT_TRUE(posted_seen);
  EXPECT_FALSE(input_left);
  EXPECT_EQ(logic.events, std::vector<std::string>{"opened"});
}

// What the prompter's boxes show, who owns them, and the answer the operator gives. A thread timer
// works the box from inside its own modal loop.
struct BoxSeen {
  std::wstring caption;
  std::wstring text;
  HWND owner = nullptr;
  bool icon = false;
  bool has_cancel = false;
  // The items of every drop-down list of the box (folders, file types).
  std::vector<std::wstring> filters;
};

thread_local BoxSeen* box_seen = nullptr;
thread_local HWND box_window = nullptr;
thread_local int box_answer = 0;

BOOL CALLBACK FindBox(HWND window, LPARAM) {
  wchar_t name[16] = {};
  GetClassNameW(window, name, 16);
  if (std::wstring(name) == L"#32770" && IsWindowVisible(window) &&
      Win32View::InnermostShownWindow() != window) {
    box_window = window;
    return FALSE;
  }
  return TRUE;
}

BOOL CALLBACK ReadBoxChild(HWND child, LPARAM) {
  wchar_t name[16] = {};
  GetClassNameW(child, name, 16);
  const std::wstring kind = name;
  if (kind == L"Static" && (StyleOf(child) & SS_TYPEMASK) == SS_ICON && IsWindowVisible(child) &&
      SendMessageW(child, STM_GETICON, 0, 0) != 0) {
    box_seen->icon = true;
  }
  if (kind == L"Static" && WindowText(child).size() > box_seen->text.size()) {
    box_seen->text = WindowText(child);
  }
  if (kind == L"ComboBox") {
    const LRESULT count = SendMessageW(child, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
      wchar_t item[64] = {};
      SendMessageW(child, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(item));
      box_seen->filters.push_back(item);
    }
  }
  return TRUE;
}

// Answers a box as the operator would rather than with a command.
constexpr int kPressEscape = -1;
constexpr int kPressEnter = -2;
constexpr int kCloseBox = -3;

void CALLBACK AnswerBox(HWND, UINT, UINT_PTR timer, DWORD) {
  box_window = nullptr;
  EnumThreadWindows(GetCurrentThreadId(), FindBox, 0);
  if (box_window == nullptr) return;
  KillTimer(nullptr, timer);
  box_seen->caption = WindowText(box_window);
  box_seen->owner = GetWindow(box_window, GW_OWNER);
  box_seen->has_cancel = GetDlgItem(box_window, IDCANCEL) != nullptr;
  EnumChildWindows(box_window, ReadBoxChild, 0);
  HWND focused = GetFocus();
  if (focused == nullptr || !IsChild(box_window, focused)) focused = box_window;
  switch (box_answer) {
    case kPressEscape:
      PostKey(focused, VK_ESCAPE);
      break;
    case kPressEnter:
      PostKey(focused, VK_RETURN);
      break;
    case kCloseBox:
      PostMessageW(box_window, WM_CLOSE, 0, 0);
      break;
    default:
      PostMessageW(box_window, WM_COMMAND, static_cast<WPARAM>(box_answer), 0);
  }
}

// Runs `ask` from a click in a shown window, the box answered with `answer`.
BoxSeen AskFromWindow(const std::function<void()>& ask, int answer, HWND* window) {
  BoxSeen seen;
  box_seen = &seen;
  box_answer = answer;
  RecordingLogic logic(kTemplate);
  logic.on_clicked = [&](View& view, int id) {
    if (id != kStep) return;
    *window = static_cast<Win32View&>(view).Window();
    SetTimer(nullptr, 0, USER_TIMER_MINIMUM, AnswerBox);
    ask();
  };
  EXPECT_EQ(
      StepScript::Run(logic, {[](HWND d) { SendMessageW(GetDlgItem(d, kStep), BM_CLICK, 0, 0); }}),
      StepScript::kScriptDone);
  box_seen = nullptr;
  return seen;
}

TEST(Win32PrompterTest, MessageBoxesCarryTheirCaptionTextButtonsAndIconAndAnswer) {
  Win32Prompter prompter;
  HWND window = nullptr;
  Prompter::Answer answer = Prompter::Answer::kOk;

  BoxSeen seen = AskFromWindow(
      [&] {
        answer = prompter.ShowMessage(L"Calibrate Picker Positions",
                                      L"Place a disc in the right bin and click Retry to continue",
                                      Prompter::Buttons::kRetryCancel, Prompter::Icon::kNone);
      },
      IDRETRY, &window);
  EXPECT_EQ(answer, Prompter::Answer::kRetry);
  EXPECT_EQ(seen.caption, L"Calibrate Picker Positions");
  EXPECT_EQ(seen.text, L"Place a disc in the right bin and click Retry to continue");
  EXPECT_EQ(seen.owner, window);
  EXPECT_FALSE(seen.icon);

  seen = AskFromWindow(
      [&] {
        answer = prompter.ShowMessage(L"Kestova Utilities", L"Failed to re-init drives - ",
                                      Prompter::Buttons::kRetryCancel, Prompter::Icon::kNone);
      },
      IDCANCEL, &window);
  EXPECT_EQ(answer, Prompter::Answer::kCancel);

  seen = AskFromWindow(
      [&] {
        answer = prompter.ShowMessage(L"Kestova Utilities", L"Set Robotic Drive failed - ",
                                      Prompter::Buttons::kOk, Prompter::Icon::kWarning);
      },
      IDOK, &window);
  EXPECT_EQ(answer, Prompter::Answer::kOk);
  EXPECT_EQ(seen.caption, L"Kestova Utilities");
  EXPECT_TRUE(seen.icon);
  EXPECT_EQ(seen.owner, window);

  seen = AskFromWindow(
      [&] {
        answer = prompter.ShowMessage(L"Kestova Utilities", L"End Kestova Utilities now?",
                                      Prompter::Buttons::kYesNo, Prompter::Icon::kWarning);
      },
      IDYES, &window);
  EXPECT_EQ(answer, Prompter::Answer::kYes);
}

// The prompt before something moves: OK and Cancel, Enter goes on, Escape and the close box back
// out.
TEST(Win32PrompterTest, AnOkCancelPromptBacksOutOnEscapeAndTheCloseBox) {
  Win32Prompter prompter;
  HWND window = nullptr;
  const struct {
    int how;
    Prompter::Answer answer;
  } cases[] = {{kPressEscape, Prompter::Answer::kCancel},
               {kCloseBox, Prompter::Answer::kCancel},
               {kPressEnter, Prompter::Answer::kOk},
               {IDOK, Prompter::Answer::kOk}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    Prompter::Answer answer = Prompter::Answer::kRetry;
    const BoxSeen seen = AskFromWindow(
        [&] {
          answer = prompter.ShowMessage(
              L"Kestova Utilities",
              L"Ensure that there are discs in the input bin and close the cover",
              Prompter::Buttons::kOkCancel, Prompter::Icon::kWarning);
        },
        c.how, &window);
    EXPECT_EQ(answer, c.answer);
    EXPECT_TRUE(seen.has_cancel);
    EXPECT_TRUE(seen.icon);
  }
}

TEST(Win32PrompterTest, OpenFileDialogHasItsTitleAndOneFilterAndCancelGivesNothing) {
  Win32Prompter prompter;
  HWND window = nullptr;
  std::wstring chosen = L"untouched";
  const BoxSeen seen = AskFromWindow(
      [&] {
        chosen =
            prompter.AskOpenFile(L"Select firmware file to send to Kestova", L"*.fzp", L"C:\\");
      },
      IDCANCEL, &window);
  EXPECT_EQ(chosen, L"");
  EXPECT_EQ(seen.caption, L"Select firmware file to send to Kestova");
  // No owner: the dialog stands on its own.
  EXPECT_EQ(seen.owner, nullptr);
  EXPECT_NE(std::find(seen.filters.begin(), seen.filters.end(), L"*.fzp"), seen.filters.end());
}

TEST(Win32PausesTest, KeepsAQuitRequestForTheLoopThatOwnsIt) {
  Win32Pauses pauses;
  PostQuitMessage(3);
  pauses.Pause(Pauses::Duration{0});
  MSG message;
  ASSERT_TRUE(PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(message.wParam, 3u);
}

// A running command shows in a strip below the template's controls, which keep their places: its
// name over a busy bar, then a bar over a known wait; the strip goes when the command ends. The
// window keeps its size meanwhile: the strip has its room from the start.
TEST(Win32ViewTest, ProgressStripShowsBelowTheTemplateWhileACommandRuns) {
  RecordingLogic logic(MainDialog::Table());
  Win32ProgressDisplay display;
  CommandProgress progress(&display);
  RECT exit_before{}, exit_during{}, bar_during{}, client_before{}, client_during{}, client_after{};
  bool marquee = false, shown_during = false, shown_after = true;
  LRESULT wait_maximum = 0;
  std::wstring name;
  EXPECT_EQ(StepScript::Run(logic, {[&](HWND d) {
                              HWND exit = GetDlgItem(d, kCancelCommandId);
                              HWND bar = GetDlgItem(d, kProgressBarId);
                              exit_before = ClientRectOf(d, exit);
                              GetClientRect(d, &client_before);
                              progress.Begin(L"Aligning printhead");
                              name = WindowText(GetDlgItem(d, kProgressTextId));
                              marquee = (StyleOf(bar) & PBS_MARQUEE) != 0;
                              progress.OnPause(Pauses::Duration{15000});
                              wait_maximum = SendMessageW(bar, PBM_GETRANGE, FALSE, 0);
                              // The strip's own visibility: the window around it may not be shown
                              // yet on a busy machine when the step runs.
                              shown_during = (StyleOf(bar) & WS_VISIBLE) != 0;
                              exit_during = ClientRectOf(d, exit);
                              bar_during = ClientRectOf(d, bar);
                              GetClientRect(d, &client_during);
                              progress.End();
                              shown_after = (StyleOf(bar) & WS_VISIBLE) != 0;
                              GetClientRect(d, &client_after);
                            }}),
            StepScript::kScriptDone);
  EXPECT_EQ(name, L"Aligning printhead");
  EXPECT_TRUE(marquee);
  EXPECT_EQ(wait_maximum, 15000);
  EXPECT_TRUE(shown_during);
  ExpectSameRect(exit_during, exit_before, "Exit");
  EXPECT_GE(bar_during.top, exit_before.bottom);
  EXPECT_GE(client_during.bottom, bar_during.bottom);
  ExpectSameRect(client_during, client_before, "client area during the command");
  EXPECT_FALSE(shown_after);
  ExpectSameRect(client_after, client_before, "client area after the command");
}

// The operator enlarges the main window: its controls and the strip's room stay together, centred
// in the larger client area.
TEST(Win32ViewTest, ControlsStayCentredInAnEnlargedWindow) {
  RecordingLogic logic(MainDialog::Table());
  RECT exit_before{}, exit_after{}, bar_before{}, bar_after{}, client_before{}, client_after{};
  EXPECT_EQ(StepScript::Run(logic, {[&](HWND d) {
                              HWND exit = GetDlgItem(d, kCancelCommandId);
                              HWND bar = GetDlgItem(d, kProgressBarId);
                              exit_before = ClientRectOf(d, exit);
                              bar_before = ClientRectOf(d, bar);
                              GetClientRect(d, &client_before);
                              RECT frame;
                              GetWindowRect(d, &frame);
                              SetWindowPos(d, nullptr, 0, 0, frame.right - frame.left + 200,
                                           frame.bottom - frame.top + 100,
                                           SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
                              exit_after = ClientRectOf(d, exit);
                              bar_after = ClientRectOf(d, bar);
                              GetClientRect(d, &client_after);
                            }}),
            StepScript::kScriptDone);
  const LONG grown_x = client_after.right - client_before.right;
  const LONG grown_y = client_after.bottom - client_before.bottom;
  ASSERT_GT(grown_x, 0);
  ASSERT_GT(grown_y, 0);
  for (const auto& [before, after, what] :
       {std::tuple{exit_before, exit_after, "Exit"}, std::tuple{bar_before, bar_after, "bar"}}) {
    SCOPED_TRACE(what);
    EXPECT_EQ(after.left - before.left, grown_x / 2);
    EXPECT_EQ(after.top - before.top, grown_y / 2);
    EXPECT_EQ(after.right - after.left, before.right - before.left);
  }
}

// Log-off or shut-down: refused while a command runs (the command is let finish), granted
// otherwise.
TEST(Win32ViewTest, SessionEndWaitsForARunningCommand) {
  RecordingLogic logic(kTemplate);
  LRESULT while_busy = -1, while_idle = -1;
  EXPECT_EQ(
      StepScript::Run(logic, {[&](HWND d) {
                        logic.busy = true;
                        while_busy = SendMessageW(d, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF);
                        logic.busy = false;
                        while_idle = SendMessageW(d, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF);
                      }}),
      StepScript::kScriptDone);
  EXPECT_EQ(while_busy, FALSE);
  EXPECT_EQ(while_idle, TRUE);
}

using testing::LatchedLibrary;

// What the blocked-call test's timer works with: one test at a time on this thread.
struct BlockedCallScript {
  Win32View* view = nullptr;
  LatchedLibrary* library = nullptr;
  MainDialog* logic = nullptr;
  WNDPROC id_text_procedure = nullptr;
  int paints = 0;
  int paints_when_blocked = -1;
  int ticks = 0;
  bool clicked = false;
  bool released = false;
  bool released_by_watchdog = false;
  bool exit_posted = false;
};
thread_local BlockedCallScript* blocked_call = nullptr;

LRESULT CALLBACK CountPaints(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_PAINT) ++blocked_call->paints;
  return CallWindowProcW(blocked_call->id_text_procedure, window, message, wparam, lparam);
}

void CALLBACK BlockedCallTick(HWND, UINT, UINT_PTR timer, DWORD) {
  BlockedCallScript& script = *blocked_call;
  HWND dialog = script.view->Window();
  if (dialog == nullptr || !IsWindowVisible(dialog)) return;
  ++script.ticks;
  HWND id_text = GetDlgItem(dialog, 1004);
  if (!script.clicked) {
    script.clicked = true;
    script.id_text_procedure = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(id_text, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CountPaints)));
    // Align Printhead, as a posted click that the dialog's own loop hands on.
    PostMessageW(GetDlgItem(dialog, 1001), BM_CLICK, 0, 0);
    return;
  }
  if (!script.released) {
    if (!script.library->entered) return;
    if (script.paints_when_blocked < 0) {
      script.paints_when_blocked = script.paints;
      InvalidateRect(id_text, nullptr, TRUE);
      HWND exit = GetDlgItem(dialog, kCancelCommandId);
      PostMouseClick(exit, CentreOf(exit));
      PostMessageW(dialog, WM_CLOSE, 0, 0);
      PostKey(dialog, VK_ESCAPE);
      return;
    }
    if (script.paints > script.paints_when_blocked || script.ticks > 2000) {
      script.released_by_watchdog = script.paints <= script.paints_when_blocked;
      script.released = true;
      script.library->Release();
    }
    return;
  }
  // The command has ended: the operator's Exit is taken again.
  if (!script.exit_posted && !script.logic->IsBusy()) {
    script.exit_posted = true;
    KillTimer(nullptr, timer);
    PostMessageW(GetDlgItem(dialog, kCancelCommandId), BM_CLICK, 0, 0);
  }
}

// While a loader call is blocked on the worker, the main window keeps painting and drops the
// operator's input and close requests; when the call returns, the command carries on with the
// call's answer.
TEST(Win32EventPumpTest, WindowLivesWhileALoaderCallIsBlocked) {
  VirtualPauses pauses;
  LatchedLibrary library;
  library.system_action_result = 0x20000031;
  library.error_texts[0x20000031] = L"Printhead carriage stalled";
  testing::ScriptedUsbPrintBus bus{pauses};
  LoaderPortList ports;
  Win32EventPump pump;
  LoaderWorker worker(pump);
  WorkerRobotLibrary through(library, worker);
  testing::FakePrompter prompter;
  MainDialog logic(LoaderSeams{&through, &pauses, &bus, &ports}, prompter);
  ASSERT_TRUE(logic.Initialize());
  Win32View view(logic, nullptr);
  BlockedCallScript script;
  script.view = &view;
  script.library = &library;
  script.logic = &logic;
  blocked_call = &script;
  const UINT_PTR timer = SetTimer(nullptr, 0, USER_TIMER_MINIMUM, BlockedCallTick);
  view.Run();
  KillTimer(nullptr, timer);
  blocked_call = nullptr;
  if (!script.released) library.Release();

  EXPECT_TRUE(script.released);
  EXPECT_FALSE(script.released_by_watchdog);
  EXPECT_GT(script.paints, script.paints_when_blocked);
  EXPECT_EQ(prompter.Texts(),
            (std::vector<std::wstring>{
                L"Ensure that there are discs in the input bin and close the cover",
                L"Align printhead operation failed - Printhead carriage stalled"}));
  // Only the Exit chosen after the command ended the library.
  EXPECT_EQ(library.CountCalls("Destroy"), 1);
}

// What the way-out tests' timer works with: one test at a time on this thread.
struct WayOutScript {
  Win32View* view = nullptr;
  LatchedLibrary* library = nullptr;
  MainDialog* logic = nullptr;
  VirtualPauses* clock = nullptr;
  testing::FakePrompter* prompter = nullptr;
  WayOut* way_out = nullptr;
  bool end_instead = false;
  // A close request while the call runs and answers: the window goes when the command is done.
  bool close_when_done = false;
  bool clicked = false;
  int step = 0;
  int ticks = 0;
  std::size_t asked_before_a_minute = 0;
  std::wstring strip_text;
  bool exit_posted = false;
};
thread_local WayOutScript* way_out_script = nullptr;

void CALLBACK WayOutTick(HWND, UINT, UINT_PTR timer, DWORD) {
  WayOutScript& script = *way_out_script;
  HWND dialog = script.view->Window();
  if (dialog == nullptr || !IsWindowVisible(dialog)) return;
  if (++script.ticks > 2000) script.library->Release();
  if (!script.clicked) {
    script.clicked = true;
    PostMessageW(GetDlgItem(dialog, 1001), BM_CLICK, 0, 0);
    return;
  }
  if (!script.library->entered) return;
  if (script.close_when_done) {
    if (script.step == 0) {
      PostMessageW(dialog, WM_NCLBUTTONDOWN, HTCLOSE, 0);
    } else if (script.step == 1) {
      script.strip_text = WindowText(GetDlgItem(dialog, kProgressTextId));
      script.library->Release();
    } else if (script.ticks > 3000) {
      // A window that stays open fails here instead of waiting for ever.
      KillTimer(nullptr, timer);
      script.view->Close(-5);
    }
    ++script.step;
    return;
  }
  if (script.end_instead) {
    // As a console event would, while the action runs.
    KillTimer(nullptr, timer);
    script.way_out->RequestEnd(143);
    script.library->Release();
    return;
  }
  switch (script.step++) {
    case 0:
      script.clock->Elapse(std::chrono::seconds(59));
      PostKey(dialog, VK_ESCAPE);
      return;
    case 1:
      script.asked_before_a_minute = script.prompter->messages.size();
      script.clock->Elapse(std::chrono::seconds(16));
      return;
    case 2:
      script.strip_text = WindowText(GetDlgItem(dialog, kProgressTextId));
      // A press on the close box.
      PostMessageW(dialog, WM_NCLBUTTONDOWN, HTCLOSE, 0);
      return;
    case 3:
      PostMessageW(dialog, WM_SYSKEYDOWN, VK_F4, 0x20000001);
      return;
    default:
      break;
  }
  if (!script.exit_posted && !script.logic->IsBusy()) {
    script.exit_posted = true;
    KillTimer(nullptr, timer);
    PostMessageW(GetDlgItem(dialog, kCancelCommandId), BM_CLICK, 0, 0);
  }
}

struct WayOutRig {
  WayOutRig() {
    prompter.SetProgress(&progress);
    EXPECT_TRUE(logic.Initialize());
    script.view = &view;
    script.library = &library;
    script.logic = &logic;
    script.clock = &clock;
    script.prompter = &prompter;
    script.way_out = &way_out;
    way_out_script = &script;
  }
  ~WayOutRig() {
    way_out_script = nullptr;
    library.Release();
  }
  void Run() {
    const UINT_PTR timer = SetTimer(nullptr, 0, USER_TIMER_MINIMUM, WayOutTick);
    view.Run();
    KillTimer(nullptr, timer);
  }

  VirtualPauses pauses;
  VirtualPauses clock;
  LatchedLibrary library;
  testing::ScriptedUsbPrintBus bus{pauses};
  LoaderPortList ports;
  testing::FakePrompter prompter;
  Win32ProgressDisplay display{L"Kestova Utilities"};
  CommandProgress progress{&display};
  std::vector<int> ended;
  WayOut way_out{prompter, &progress, L"Kestova Utilities", [this](int code) {
                   ended.push_back(code);
                   library.Release();
                 }};
  Win32EventPump pump;
  LoaderWorker worker{pump, &clock, &way_out};
  WorkerRobotLibrary through{library, worker};
  MainDialog logic{LoaderSeams{&through, &pauses, &bus, &ports}, prompter};
  Win32View view{logic, nullptr};
  WayOutScript script;
};

// A robot-library call that has not answered for a minute: the strip says which and for how
// long, and a close request (Escape, the close box, Alt+F4), dropped while the command runs, now
// asks whether to end: No keeps waiting, Yes ends the process (here: asks the seam to).
TEST(Win32EventPumpTest, ACloseRequestDuringAnUnansweredCallAsksToEnd) {
  WayOutRig rig;
  rig.prompter.answers = {Prompter::Answer::kOk, Prompter::Answer::kNo, Prompter::Answer::kYes};
  rig.Run();

  EXPECT_EQ(rig.script.strip_text, L"Robot library silent 75 s: close to end");
  EXPECT_EQ(rig.script.asked_before_a_minute, 1u);
  EXPECT_EQ(rig.ended, std::vector<int>{WayOut::kExitUnanswered});
  const std::wstring question =
      L"The robot library has not answered for 75 s. End Kestova Utilities now? The loader may "
      L"need to be switched off and on.";
  EXPECT_EQ(rig.prompter.Texts(),
            (std::vector<std::wstring>{
                L"Ensure that there are discs in the input bin and close the cover", question,
                question}));
  ASSERT_EQ(rig.prompter.messages.size(), 3u);
  EXPECT_EQ(rig.prompter.messages[1].buttons, Prompter::Buttons::kYesNo);
  // The Exit chosen after the command ended the library.
  EXPECT_EQ(rig.library.CountCalls("Destroy"), 1);
}

// The end that cannot be refused, arriving while the alignment's action runs: the action
// finishes, the command stops before its next call without a failure box, and the window's run
// ends with ProgramEnding for the main window's run to end the library.
TEST(Win32EventPumpTest, TheProgramsEndStopsTheRunningCommandAndItsWindow) {
  WayOutRig rig;
  rig.way_out.SetEndHandler([] { Win32View::EndWindows(); });
  rig.script.end_instead = true;
  EXPECT_THROW(rig.Run(), ProgramEnding);
  EXPECT_EQ(rig.library.CountCalls("SystemAction"), 1);
  EXPECT_EQ(rig.library.CountCalls("GetRobotStatus"), 0);
  EXPECT_EQ(rig.prompter.Texts(),
            std::vector<std::wstring>{
                L"Ensure that there are discs in the input bin and close the cover"});
  EXPECT_EQ(rig.logic.loader()->GetLastErrorText(), L"");
  EXPECT_TRUE(rig.ended.empty());
}

thread_local WayOut* ending_way_out = nullptr;

void CALLBACK EndWhileABoxIsUp(HWND, UINT, UINT_PTR timer, DWORD) {
  box_window = nullptr;
  EnumThreadWindows(GetCurrentThreadId(), FindBox, 0);
  if (box_window == nullptr) return;
  KillTimer(nullptr, timer);
  ending_way_out->RequestEnd(143);
}

// The end arriving while a box is up: the box gives its refusing answer, nothing more is asked,
// and the window ends once the handler that showed the box returns; a window asked to run
// afterwards does not appear.
TEST(Win32ViewTest, TheProgramsEndClosesBoxesAndTheWindow) {
  testing::FakePrompter unused;
  WayOut way_out(unused, nullptr, L"Kestova Utilities", [](int) {});
  way_out.SetEndHandler([] { Win32View::EndWindows(); });
  ending_way_out = &way_out;
  Win32Prompter prompter;
  std::vector<Prompter::Answer> answers;
  RecordingLogic logic(kTemplate);
  logic.on_clicked = [&](View&, int id) {
    if (id != kStep) return;
    SetTimer(nullptr, 0, USER_TIMER_MINIMUM, EndWhileABoxIsUp);
    for (const Prompter::Buttons buttons :
         {Prompter::Buttons::kRetryCancel, Prompter::Buttons::kRetryCancel,
          Prompter::Buttons::kOk}) {
      answers.push_back(prompter.ShowMessage(L"Kestova Utilities", L"Failed to find any robots",
                                             buttons, Prompter::Icon::kNone));
    }
  };
  EXPECT_THROW(
      StepScript::Run(logic, {[](HWND d) { SendMessageW(GetDlgItem(d, kStep), BM_CLICK, 0, 0); }}),
      ProgramEnding);
  ending_way_out = nullptr;
  EXPECT_EQ(answers,
            (std::vector<Prompter::Answer>{Prompter::Answer::kCancel, Prompter::Answer::kCancel,
                                           Prompter::Answer::kOk}));

  RecordingLogic later(kTemplate);
  Win32View later_view(later, nullptr);
  EXPECT_THROW(later_view.Run(), ProgramEnding);
  EXPECT_TRUE(later.events.empty());
}

// The end arriving while nothing runs in the window: it ends at once, its logic not asked.
TEST(Win32ViewTest, AnIdleWindowEndsAtOnce) {
  testing::FakePrompter unused;
  WayOut way_out(unused, nullptr, L"Kestova Utilities", [](int) {});
  way_out.SetEndHandler([] { Win32View::EndWindows(); });
  ending_way_out = &way_out;
  RecordingLogic logic(kTemplate);
  EXPECT_THROW(StepScript::Run(logic, {[](HWND) { ending_way_out->RequestEnd(143); }}),
               ProgramEnding);
  ending_way_out = nullptr;
  EXPECT_EQ(logic.events, std::vector<std::string>{"opened"});
}

// Before the main window exists an unanswered call shows in a small window of its own.
// The name a screen reader reads of a control (Active Accessibility), or "(none)" when the
// control gives it no accessible object.
std::wstring AccessibleName(HWND control) {
  IAccessible* accessible = nullptr;
  // The header's id: the import library's IID_IAccessible is the system library's data.
  if (FAILED(AccessibleObjectFromWindow(control, OBJID_CLIENT, __uuidof(IAccessible),
                                        reinterpret_cast<void**>(&accessible))) ||
      accessible == nullptr) {
    return L"(none)";
  }
  VARIANT self;
  self.vt = VT_I4;
  self.lVal = CHILDID_SELF;
  BSTR name = nullptr;
  const HRESULT result = accessible->get_accName(self, &name);
  accessible->Release();
  std::wstring text = SUCCEEDED(result) && name != nullptr ? std::wstring(name) : L"";
  SysFreeString(name);
  return text;
}

// Runs a window logic in a view with no owner, `steps` one per timer tick while the logic is not
// busy, then closes it with 55.
thread_local std::deque<std::function<void(Win32View&)>>* named_steps = nullptr;
thread_local Win32View* named_view = nullptr;
void CALLBACK NamedStepTick(HWND, UINT, UINT_PTR timer, DWORD) {
  if (named_view == nullptr || named_view->Window() == nullptr) return;
  if (named_steps->empty()) {
    KillTimer(nullptr, timer);
    named_view->Close(55);
    return;
  }
  auto step = std::move(named_steps->front());
  named_steps->pop_front();
  step(*named_view);
}
int RunWithSteps(WindowLogic& logic, std::deque<std::function<void(Win32View&)>> steps) {
  Win32View view(logic, nullptr);
  named_steps = &steps;
  named_view = &view;
  const UINT_PTR timer = SetTimer(nullptr, 0, USER_TIMER_MINIMUM, NamedStepTick);
  const int result = view.Run();
  KillTimer(nullptr, timer);
  named_view = nullptr;
  named_steps = nullptr;
  return result;
}

// What a screen reader reads: the positions list, the offset by its position (also once it has
// changed), the arrows by what they do to the value; each drive row's drop-down list and tray
// button by its drive. The visible texts stay the template's.
TEST(Win32ViewTest, ScreenReadersGetTheNamesOfTheTemplatesAndTheLogic) {
  testing::VirtualRig rig(k4200Model);
  auto loader = rig.Connect();
  ASSERT_NE(loader, nullptr);
  testing::FakePrompter prompter;
  CalibratePositionsDialog offsets(*loader, prompter);
  std::map<std::string, std::wstring> read;
  const auto item = [](Win32View& view, int id) { return GetDlgItem(view.Window(), id); };
  EXPECT_EQ(RunWithSteps(offsets, {[&](Win32View& view) {
                                     read["list"] = AccessibleName(item(view, 1005));
                                     read["offset"] = AccessibleName(item(view, 1014));
                                     read["shown"] = WindowText(item(view, 1014));
                                     read["left"] = AccessibleName(item(view, 1012));
                                     read["left text"] = WindowText(item(view, 1012));
                                     read["right"] = AccessibleName(item(view, 1013));
                                     PostMessageW(item(view, 1012), BM_CLICK, 0, 0);
                                   },
                                   [&](Win32View& view) {
                                     read["stepped"] = AccessibleName(item(view, 1014));
                                     read["stepped shown"] = WindowText(item(view, 1014));
                                   }}),
            55);
  EXPECT_EQ(read["list"], L"Position");
  EXPECT_EQ(read["offset"], L"Offset of Left Bin: " + read["shown"]);
  EXPECT_EQ(read["stepped"], L"Offset of Left Bin: " + read["stepped shown"]);
  EXPECT_NE(read["stepped shown"], read["shown"]);
  EXPECT_EQ(read["left"], L"Increase offset");
  EXPECT_EQ(read["right"], L"Decrease offset");
  EXPECT_EQ(read["left text"], L"<<");

  DriveConfigDialog drives(*loader, prompter);
  std::vector<std::wstring> boxes, buttons;
  EXPECT_EQ(
      RunWithSteps(
          drives, {[&](Win32View& view) {
            for (int row = 0; row < 2; ++row) {
              boxes.push_back(AccessibleName(item(view, DriveConfigDialog::LocationId(row))));
              buttons.push_back(AccessibleName(item(view, DriveConfigDialog::TrayButtonId(row))));
            }
          }}),
      55);
  const std::wstring e(1, static_cast<wchar_t>(std::towupper(loader->GetDriveLetter(0))));
  const std::wstring f(1, static_cast<wchar_t>(std::towupper(loader->GetDriveLetter(1))));
  EXPECT_EQ(boxes, (std::vector<std::wstring>{L"Location of drive " + e + L":",
                                              L"Location of drive " + f + L":"}));
  EXPECT_EQ(buttons, (std::vector<std::wstring>{L"Open or close drive " + e + L":",
                                                L"Open or close drive " + f + L":"}));
}

// A close request while a command runs (its call answering in time): the strip says that the
// window closes when the command is done, and it closes then as Exit closes it.
TEST(Win32EventPumpTest, ACloseRequestDuringACommandClosesWhenItIsDone) {
  WayOutRig rig;
  rig.way_out.SetCloseWhenDoneHandler([] { Win32View::Innermost()->CloseWhenDone(); });
  rig.script.close_when_done = true;
  rig.Run();
  EXPECT_EQ(rig.script.strip_text, L"Kestova Utilities closes when Aligning printhead is done");
  EXPECT_FALSE(rig.script.exit_posted);
  EXPECT_GT(rig.library.CountCalls("GetRobotStatus"), 0);
  EXPECT_EQ(rig.library.CountCalls("Destroy"), 1);
  EXPECT_EQ(rig.prompter.Texts(),
            std::vector<std::wstring>{
                L"Ensure that there are discs in the input bin and close the cover"});
}

TEST(Win32ViewTest, AnUnansweredCallAtStartUpShowsInASmallWindow) {
  Win32ProgressDisplay display(L"Kestova Utilities");
  display.ShowUnanswered(L"Robot library silent 61 s: close to end");
  HWND small = display.UnansweredWindow();
  ASSERT_NE(small, nullptr);
  EXPECT_TRUE(IsWindowVisible(small));
  EXPECT_EQ(WindowText(small), L"Kestova Utilities");
  EXPECT_EQ(WindowText(GetDlgItem(small, 100)), L"Robot library silent 61 s: close to end");
  display.HideUnanswered();
  EXPECT_EQ(display.UnansweredWindow(), nullptr);
  EXPECT_FALSE(IsWindow(small));
}

}  // namespace
}  // namespace kestova::test
