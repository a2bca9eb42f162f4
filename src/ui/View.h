#pragma once

#include <string>
#include <vector>

#include "ui/DialogTemplate.h"

namespace kestova {

class WindowLogic;

// What a window's logic may do to its window. Every control is addressed by its template id. A
// view decides nothing: it shows what it is told and reports what the user did (WindowLogic).
// Changing a control from here never reports an event back.
class View {
 public:
  virtual ~View() = default;

  virtual void SetText(int id, const std::wstring& text) = 0;
  virtual std::wstring Text(int id) const = 0;
  virtual void Enable(int id, bool enabled) = 0;
  virtual bool IsEnabled(int id) const = 0;
  virtual void Show(int id, bool visible) = 0;
  virtual bool IsVisible(int id) const = 0;

  // List boxes and drop-down lists: items in insertion order, one selected item or none (-1).
  virtual void SetItems(int id, const std::vector<std::wstring>& items) = 0;
  virtual std::vector<std::wstring> Items(int id) const = 0;
  virtual void Select(int id, int index) = 0;
  virtual int Selection(int id) const = 0;

  // Ends the window; the call that ran it (RunChild, or the application's run) returns `result`.
  virtual void Close(int result) = 0;

  // Runs a child window modally over this one and returns the result it closed with.
  virtual int RunChild(WindowLogic& child) = 0;

  // The platform's alert sound: a step that went nowhere.
  virtual void Beep() = 0;

  // What a screen reader calls the control from now on, where that changes with what the window
  // shows (the offset of the chosen position, the drive of a row). Its visible text stays.
  virtual void SetAccessibleName(int id, const std::wstring& name) = 0;
};

// A window's logic: its template, and what each event the view reports does. The view calls
// these on its own thread, one at a time.
class WindowLogic {
 public:
  virtual ~WindowLogic() = default;

  virtual const DialogTemplate& Template() const = 0;

  // The window exists, its controls carry their template texts and it is about to be shown. The
  // view stays valid until the window is closed.
  virtual void OnOpened(View& view) = 0;

  // A button was clicked (or the default button was chosen with Enter).
  virtual void OnClicked(int id) = 0;

  // The user changed the selection of a list or drop-down list, or clicked its chosen item again.
  virtual void OnSelectionChanged(int id) { (void)id; }

  // The close box, Escape, the system menu's Close or Alt+F4. The window closes only when the
  // logic calls View::Close.
  virtual void OnCloseRequested() = 0;

  // True while a command of this window runs: the view refuses input to the window and drops
  // close requests then.
  virtual bool IsBusy() const { return false; }
};

}  // namespace kestova
