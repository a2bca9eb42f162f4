// The Windows program: the windowed program's start-up and main window in the Win32 view.
#include <windows.h>
// After windows.h, which they build on.
#include <commctrl.h>

#include "dialogs/KestovaUtilitiesApp.h"
#include "platform/DynamicLibrary.h"
#include "ui/win32/Win32ProgramView.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  // The tool runs as administrator: nothing it or the system loads by name may come from the
  // current folder or PATH.
  kestova::RestrictLibrarySearch();
  INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_WIN95_CLASSES};
  InitCommonControlsEx(&controls);
  kestova::Win32ProgramView view;
  return kestova::KestovaUtilitiesApp::Run(view);
}
