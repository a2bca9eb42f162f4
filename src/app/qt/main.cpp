// The Qt program: the shared start-up, then the main window in the Qt view.
#include <QApplication>
#include <QSessionManager>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "dialogs/KestovaUtilitiesApp.h"
#include "platform/WideText.h"
#include "steps/StepTexts.h"
#include "ui/CommandScope.h"
#include "ui/UiTexts.h"
#include "ui/WayOut.h"
#include "ui/qt/AppIcon.h"
#include "ui/qt/QtPauses.h"
#include "ui/qt/QtPrompter.h"
#include "ui/qt/QtStartUpFailure.h"
#include "ui/qt/QtView.h"
#include "ui/qt/posix/EndSignals.h"

#ifndef KESTOVA_VERSION
#define KESTOVA_VERSION "0.0.0"
#endif

namespace {

constexpr int kSignalExitBase = 128;
// Started where no display can show the window (the manual page lists it).
constexpr int kNoDisplayExit = 1;

// The start-up before the window system: the binding, or how the program ends (false). A failure
// is told on standard error and, started from the desktop, in a box; a library that does not load
// is offered the direct link, and a loader another program holds is offered Retry.
bool StartOrEnd(int& argc, char** argv, kestova::Pauses& pauses, kestova::StartUpResult& started) {
  using kestova::KestovaUtilitiesApp;
  const std::string executable = argc > 0 ? argv[0] : "";
  const std::string program = argc > 0 ? std::filesystem::path(executable).filename().string()
                                       : std::string("kestova-utilities");
  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  const auto retry_when_held = [&argc, argv](const std::string& error) {
    return kestova::WindowSystemAvailable() &&
           kestova::AskAtStartUp(argc, argv, [&error](kestova::Prompter& prompter) {
             return KestovaUtilitiesApp::AskRetryWhenHeld(prompter, error);
           });
  };
  started = KestovaUtilitiesApp::StartUp(arguments, program, executable, pauses,
                                         /*direct_link_only=*/false, retry_when_held);
  if (started.binding != nullptr) return true;
  if (started.error.empty()) {
    std::cout << started.output;
    return false;
  }
  std::cerr << kestova::ErrorLine(started.TerminalError()) << std::endl;
  // Started from the desktop, nobody reads standard error. After Cancel in the box that named
  // the loader's holder, nothing more is said.
  if (!kestova::WindowSystemAvailable() || started.loader_held) return false;
  if (!started.offer_direct_link) {
    kestova::ShowStartUpFailure(argc, argv, kestova::step_text::kAppName,
                                kestova::FromUtf8(started.error));
    return false;
  }
  if (!kestova::AskAtStartUp(argc, argv, [&started](kestova::Prompter& prompter) {
        return KestovaUtilitiesApp::OfferDirectLink(prompter, started.error);
      })) {
    return false;
  }
  // The robot library did not load; the operator chose to go on without it.
  started = KestovaUtilitiesApp::StartUp(arguments, program, executable, pauses,
                                         /*direct_link_only=*/true, retry_when_held);
  if (started.binding != nullptr) return true;
  if (!started.loader_held) {
    std::cerr << kestova::ErrorLine(started.error) << std::endl;
    kestova::ShowStartUpFailure(argc, argv, kestova::step_text::kAppName,
                                kestova::FromUtf8(started.error));
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  using kestova::KestovaUtilitiesApp;
  // The pauses exist before the window system: a library that does not load is reported without
  // one.
  kestova::QtPauses pauses;
  kestova::StartUpResult started;
  if (!StartOrEnd(argc, argv, pauses, started)) return started.exit_code;

  // Without a display the toolkit would abort with a text of its own; one line of ours instead.
  if (kestova::NoDisplayFound()) {
    std::cerr << kestova::ErrorLine(kestova::ui_text::kNoDisplay) << std::endl;
    return kNoDisplayExit;
  }
  QApplication application(argc, argv);
  QApplication::setApplicationName(QString::fromWCharArray(kestova::step_text::kAppName));
  QApplication::setApplicationVersion(QStringLiteral(KESTOVA_VERSION));
  QApplication::setWindowIcon(kestova::AppIcon());
  // Log-off or shut-down while a command runs: the session is asked to wait until it has finished.
  // No box: the windows refuse input until the command ends, so the reason goes to standard error.
  QObject::connect(&application, &QGuiApplication::commitDataRequest, [](QSessionManager& manager) {
    if (!kestova::QtView::CommandRuns()) return;
    const bool may_ask = manager.allowsInteraction();
    std::cerr << kestova::ErrorLine(kestova::ToUtf8(kestova::kCommandRunsAtSessionEnd))
              << std::endl;
    manager.cancel();
    if (may_ask) manager.release();
  });
  kestova::QtPrompter prompter;
  kestova::QtProgressDisplay display;
  kestova::CommandProgress progress(&display);
  prompter.SetProgress(&progress);
  started.binding->TellPausesTo(progress);
  // A stuck robot-library call is left where it is: the process ends under it.
  kestova::WayOut way_out(prompter, &progress, kestova::step_text::kAppName,
                          [](int exit_code) { std::_Exit(exit_code); });
  way_out.SetEndHandler([] { kestova::QtView::EndWindows(); });
  // A terminal's Ctrl+C, kill, a closed terminal: the windows end as after Exit, with the status
  // a shell expects of a program a signal ended.
  kestova::EndSignals end_signals(
      [&way_out](int signal) { way_out.RequestEnd(kSignalExitBase + signal); });
  kestova::QtEventPump pump;
  started.binding->RunLoaderCallsOn(pump, &way_out);
  KestovaUtilitiesApp::RunMainWindow(
      started.binding->Seams(), prompter,
      [](kestova::WindowLogic& window) { kestova::RunTopLevel(window); });
  // While the pump it waits in still exists.
  started.binding->EndWorker();
  return way_out.EndRequested() ? way_out.EndExitCode() : 0;
}
