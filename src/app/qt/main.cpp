// The Qt program: the windowed program's start-up and main window in the Qt view.
#include <exception>
#include <iostream>

#include "binding/LoaderBinding.h"
#include "dialogs/KestovaUtilitiesApp.h"
#include "dialogs/MainWindowTexts.h"
#include "platform/ShownText.h"
#include "ui/qt/QtProgramView.h"

#ifndef KESTOVA_VERSION
#define KESTOVA_VERSION "0.0.0"
#endif

// Whatever escapes the program's own handling ends it with what failed on standard error, never
// with an abort.
int main(int argc, char** argv) {
  try {
    kestova::QtProgramView view(argc, argv, KESTOVA_VERSION);
    return kestova::KestovaUtilitiesApp::Run(view);
  } catch (const std::exception& failure) {
    std::cerr << kestova::ErrorLine(kestova::main_window_text::kEndedByFailure +
                                    kestova::ShownUtf8(failure.what()))
              << std::endl;
  } catch (...) {
    std::cerr << kestova::ErrorLine(std::string(kestova::main_window_text::kEndedByFailure) +
                                    kestova::main_window_text::kUnknownFailure)
              << std::endl;
  }
  return kestova::StartUpResult::kExitNoBinding;
}
