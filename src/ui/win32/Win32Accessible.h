#pragma once

#include <windows.h>

#include <string>

namespace kestova {

// Names a control for a screen reader (Microsoft Active Accessibility) where its visible text does
// not say what it is for: from now on the control answers the reader's request for its accessible
// object with the system's own object for it, whose name is `name` and which is otherwise
// unchanged. Naming it again replaces the name and tells the reader; the control's text stays.
// The naming goes with the control when it is destroyed. Call on the control's thread.
void SetAccessibleName(HWND control, const std::wstring& name);

// Makes the calling thread's windows able to hand their accessible objects to a screen reader
// (COM, single-threaded apartment), once per thread; a thread that has COM already keeps it.
void PrepareAccessibleWindows();

}  // namespace kestova
