// The Windows program: the windowed program's start-up and main window in the Win32 view.
#include <windows.h>
// After windows.h, which they build on.
#include <commctrl.h>

#include <exception>
#include <string>

#include "binding/LoaderBinding.h"
#include "dialogs/KestovaUtilitiesApp.h"
#include "dialogs/MainWindowTexts.h"
#include "platform/DynamicLibrary.h"
#include "platform/ShownText.h"
#include "platform/WideText.h"
#include "steps/StepTexts.h"
#include "ui/win32/Win32ProgramView.h"

namespace {

// What ended the program, in a box: it has no console of its own to say it on.
int EndedBy(const std::string& what) {
  const std::wstring text =
      kestova::FromUtf8(std::string(kestova::main_window_text::kEndedByFailure) + what);
  MessageBoxW(nullptr, text.c_str(), kestova::step_text::kAppName, MB_OK | MB_ICONWARNING);
  return kestova::StartUpResult::kExitNoBinding;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  // The tool runs as administrator: nothing it or the system loads by name may come from the
  // current folder or PATH.
  kestova::RestrictLibrarySearch();
  INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_WIN95_CLASSES};
  InitCommonControlsEx(&controls);
  // Whatever escapes the program's own handling ends it with what failed, never with an abort.
  try {
    kestova::Win32ProgramView view;
    return kestova::KestovaUtilitiesApp::Run(view);
  } catch (const std::exception& failure) {
    return EndedBy(kestova::ShownUtf8(failure.what()));
  } catch (...) {
    return EndedBy(kestova::main_window_text::kUnknownFailure);
  }
}
