#include "ui/qt/QtProgramView.h"

#include <QApplication>
#include <QSessionManager>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "binding/LoaderBinding.h"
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

namespace kestova {
namespace {

constexpr int kSignalExitBase = 128;
// Started where no display can show the window (the manual page lists it).
constexpr int kNoDisplayExit = 1;

// The application object of the main window, with the program's name, version and icon.
class MainApplication {
 public:
  MainApplication(int& argc, char** argv, const std::string& version) : application_(argc, argv) {
    QApplication::setApplicationName(QString::fromWCharArray(step_text::kAppName));
    QApplication::setApplicationVersion(QString::fromStdString(version));
    QApplication::setWindowIcon(AppIcon());
    // Log-off or shut-down while a command runs: the session is asked to wait until it has
    // finished. No box: the windows refuse input until the command ends, so the reason goes to
    // standard error.
    QObject::connect(&application_, &QGuiApplication::commitDataRequest,
                     [](QSessionManager& manager) {
                       if (!QtView::CommandRuns()) return;
                       const bool may_ask = manager.allowsInteraction();
                       std::cerr << ErrorLine(ToUtf8(kCommandRunsAtSessionEnd)) << std::endl;
                       manager.cancel();
                       if (may_ask) manager.release();
                     });
  }

 private:
  QApplication application_;
};

// A terminal's Ctrl+C, kill, a closed terminal: the windows end as after Exit, with the status a
// shell expects of a program a signal ended.
class SignalEnds final : public EndRequests {
 public:
  explicit SignalEnds(WayOut& way_out)
      : signals_([&way_out](int signal) { way_out.RequestEnd(kSignalExitBase + signal); }) {}

 private:
  EndSignals signals_;
};

class QtWindows final : public ProgramWindows {
 public:
  QtWindows(int& argc, char** argv, const std::string& version)
      : application_(argc, argv, version) {}

  Prompter& WindowPrompter() override { return prompter_; }
  ProgressDisplay& Progress() override { return display_; }
  std::unique_ptr<EndRequests> ListenForEnds(WayOut& way_out) override {
    return std::make_unique<SignalEnds>(way_out);
  }
  std::unique_ptr<EventPump> MakePump() override { return std::make_unique<QtEventPump>(); }
  void RunTopLevel(WindowLogic& window) override { kestova::RunTopLevel(window); }
  void EndWindows() override { QtView::EndWindows(); }
  void CloseWhenDone() override {
    if (QtView* view = QtView::Innermost()) view->CloseWhenDone();
  }
  void EndProcess(int exit_code) override { std::_Exit(exit_code); }

 private:
  MainApplication application_;
  QtPrompter prompter_;
  QtProgressDisplay display_;
};

}  // namespace

QtProgramView::QtProgramView(int& argc, char** argv, std::string version)
    : argc_(argc),
      argv_(argv),
      version_(std::move(version)),
      pauses_(std::make_unique<QtPauses>()) {}

QtProgramView::~QtProgramView() = default;

ProgramView::Invocation QtProgramView::HowStarted() {
  Invocation call;
  call.executable = argc_ > 0 ? argv_[0] : "";
  call.program = argc_ > 0 ? std::filesystem::path(call.executable).filename().string()
                           : std::string("kestova-utilities");
  call.arguments.assign(argv_ + (argc_ > 0 ? 1 : 0), argv_ + argc_);
  return call;
}

Pauses& QtProgramView::RealTime() { return *pauses_; }

bool QtProgramView::WindowSystemAvailable() { return kestova::WindowSystemAvailable(); }

bool QtProgramView::AskAtStartUp(const std::function<bool(Prompter&)>& ask) {
  return kestova::AskAtStartUp(argc_, argv_, ask);
}

void QtProgramView::TellOutput(const std::string& text) { std::cout << text; }

bool QtProgramView::TellStarter(const std::string& line, bool /*said_in_a_box*/) {
  std::cerr << line << std::endl;
  // Started from the desktop, nobody reads standard error.
  return !kestova::WindowSystemAvailable();
}

void QtProgramView::ShowFailure(const std::string& error, const std::string& /*line*/) {
  ShowStartUpFailure(argc_, argv_, step_text::kAppName, FromUtf8(error));
}

std::unique_ptr<ProgramWindows> QtProgramView::OpenWindows(int& exit_code) {
  // Without a display the toolkit would abort with a text of its own; one line of ours instead.
  if (NoDisplayFound()) {
    std::cerr << ErrorLine(ui_text::kNoDisplay) << std::endl;
    exit_code = kNoDisplayExit;
    return nullptr;
  }
  return std::make_unique<QtWindows>(argc_, argv_, version_);
}

}  // namespace kestova
