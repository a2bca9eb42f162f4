#pragma once

#include <windows.h>

#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "ui/View.h"
#include "ui/win32/Win32View.h"

namespace kestova::test {

// A window logic that records every event the view reports ("click 12", "select 10", "close")
// and lets a test act on it.
class RecordingLogic : public WindowLogic {
 public:
  explicit RecordingLogic(const DialogTemplate& dialog_template) : template_(dialog_template) {}

  const DialogTemplate& Template() const override { return template_; }
  void OnOpened(View& view) override {
    view_ = &view;
    events.push_back("opened");
    if (on_opened) on_opened(view);
  }
  void OnClicked(int id) override {
    events.push_back("click " + std::to_string(id));
    ++handling;
    if (on_clicked) on_clicked(*view_, id);
    --handling;
  }
  void OnSelectionChanged(int id) override { events.push_back("select " + std::to_string(id)); }
  void OnCloseRequested() override {
    events.push_back("close");
    if (close_on_request) view_->Close(kClosedOnRequest);
  }
  bool IsBusy() const override { return busy; }

  static constexpr int kClosedOnRequest = 77;

  std::vector<std::string> events;
  std::function<void(View&)> on_opened;
  std::function<void(View&, int)> on_clicked;
  bool close_on_request = false;
  bool busy = false;
  // Above zero while a click handler of the test runs.
  int handling = 0;

 private:
  const DialogTemplate& template_;
  View* view_ = nullptr;
};

// Works a running window step by step: one step per timer tick. A timer message comes only when
// nothing else waits in the queue, so each step's messages have been handled before the next
// step starts; a tick that a handler's pause hands on waits for the handler to end. After the last
// step the window is closed with kScriptDone.
class StepScript {
 public:
  using Step = std::function<void(HWND window)>;
  static constexpr int kScriptDone = 55;

  // Runs `logic` in a Win32View with no owner, working it through `steps` once it is shown.
  static int Run(RecordingLogic& logic, std::vector<Step> steps) {
    StepScript script(std::move(steps));
    script.logic_ = &logic;
    Win32View view(logic, nullptr);
    auto opened = std::move(logic.on_opened);
    logic.on_opened = [&](View& opened_view) {
      if (opened) opened(opened_view);
      script.Start(view);
    };
    const int result = view.Run();
    logic.on_opened = std::move(opened);
    return result;
  }

 private:
  explicit StepScript(std::vector<Step> steps) : steps_(steps.begin(), steps.end()) {}

  void Start(Win32View& view) {
    view_ = &view;
    current_ = this;
    SetTimer(view.Window(), kStepTimer, USER_TIMER_MINIMUM, &StepScript::Tick);
    // A script that hangs fails instead of stalling the suite.
    SetTimer(view.Window(), kWatchdogTimer, 20000, &StepScript::Tick);
  }

  static void CALLBACK Tick(HWND window, UINT, UINT_PTR timer, DWORD) {
    StepScript* script = current_;
    if (script == nullptr) return;
    if (timer == kStepTimer && script->logic_->handling > 0) return;
    if (timer == kWatchdogTimer || script->steps_.empty()) {
      KillTimer(window, kStepTimer);
      KillTimer(window, kWatchdogTimer);
      current_ = nullptr;
      script->view_->Close(timer == kWatchdogTimer ? -2 : kScriptDone);
      return;
    }
    Step step = std::move(script->steps_.front());
    script->steps_.pop_front();
    step(window);
  }

  static constexpr UINT_PTR kStepTimer = 0x5C1;
  static constexpr UINT_PTR kWatchdogTimer = 0x5C2;
  static inline StepScript* current_ = nullptr;

  std::deque<Step> steps_;
  RecordingLogic* logic_ = nullptr;
  Win32View* view_ = nullptr;
};

// Client-area point of the centre of a control.
inline LPARAM CentreOf(HWND control) {
  RECT rect;
  GetClientRect(control, &rect);
  return MAKELPARAM((rect.right - rect.left) / 2, (rect.bottom - rect.top) / 2);
}

// A left click as the mouse sends it: button down, button up, at `point` of `target`.
inline void PostMouseClick(HWND target, LPARAM point) {
  PostMessageW(target, WM_LBUTTONDOWN, MK_LBUTTON, point);
  PostMessageW(target, WM_LBUTTONUP, 0, point);
}

inline void PostKey(HWND target, WPARAM key) {
  PostMessageW(target, WM_KEYDOWN, key, 1);
  PostMessageW(target, WM_KEYUP, key, static_cast<LPARAM>(0xC0000001u));
}

}  // namespace kestova::test
