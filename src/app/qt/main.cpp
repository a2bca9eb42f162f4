// The Qt program: the windowed program's start-up and main window in the Qt view.
#include "dialogs/KestovaUtilitiesApp.h"
#include "ui/qt/QtProgramView.h"

#ifndef KESTOVA_VERSION
#define KESTOVA_VERSION "0.0.0"
#endif

int main(int argc, char** argv) {
  kestova::QtProgramView view(argc, argv, KESTOVA_VERSION);
  return kestova::KestovaUtilitiesApp::Run(view);
}
