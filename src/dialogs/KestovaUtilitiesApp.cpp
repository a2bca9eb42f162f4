#include "dialogs/KestovaUtilitiesApp.h"

#include <memory>
#include <string>
#include <vector>

#include "binding/BindingTexts.h"
#include "binding/EventPump.h"
#include "binding/LoaderBinding.h"
#include "dialogs/CommandLine.h"
#include "dialogs/MainDialog.h"
#include "dialogs/MainWindowTexts.h"
#include "platform/WideText.h"
#include "steps/StepTexts.h"
#include "ui/CommandProgress.h"
#include "ui/WayOut.h"
#include "usb/LoaderPort.h"

#ifndef KESTOVA_VERSION
#define KESTOVA_VERSION "0.0.0"
#endif

namespace kestova {
namespace {

// After a start-up that bound nothing: says why, and where the robot library did not load and
// the operator chooses to go on without it, starts up again over the direct link. False when
// the program ends with `started.exit_code`.
bool GoOnAfterFailure(ProgramView& view, const ProgramView::Invocation& call,
                      const std::function<bool(const std::string&)>& retry_when_held,
                      StartUpResult& started) {
  if (started.error.empty()) {
    view.TellOutput(started.output);
    return false;
  }
  const std::string line = ErrorLine(started.TerminalError());
  const bool said_in_a_box = started.loader_held && view.WindowSystemAvailable();
  // After Cancel in the box that named the loader's holder, nothing more is said.
  if (view.TellStarter(line, said_in_a_box) || started.loader_held) return false;
  if (!started.offer_direct_link) {
    view.ShowFailure(started.error, line);
    return false;
  }
  if (!view.AskAtStartUp([&started](Prompter& prompter) {
        return KestovaUtilitiesApp::OfferDirectLink(prompter, started.error);
      })) {
    return false;
  }
  started =
      KestovaUtilitiesApp::StartUp(call.arguments, call.program, call.executable, view.RealTime(),
                                   /*direct_link_only=*/true, retry_when_held);
  if (started.binding != nullptr) return true;
  if (started.loader_held) return false;
  const std::string again = ErrorLine(started.error);
  if (!view.TellStarter(again, /*said_in_a_box=*/false)) view.ShowFailure(started.error, again);
  return false;
}

}  // namespace

int KestovaUtilitiesApp::Run(ProgramView& view) {
  const ProgramView::Invocation call = view.HowStarted();
  // Another program holds the loader: a box names it and offers to try again.
  const auto retry_when_held = [&view](const std::string& error) {
    return view.WindowSystemAvailable() && view.AskAtStartUp([&error](Prompter& prompter) {
      return AskRetryWhenHeld(prompter, error);
    });
  };
  const auto go_on_unheld = [&view](const std::string& error) {
    return view.WindowSystemAvailable() && view.AskAtStartUp([&error](Prompter& prompter) {
      return AskGoOnUnheld(prompter, error);
    });
  };
  StartUpResult started = StartUp(call.arguments, call.program, call.executable, view.RealTime(),
                                  /*direct_link_only=*/false, retry_when_held, go_on_unheld);
  if (started.binding == nullptr && !GoOnAfterFailure(view, call, retry_when_held, started)) {
    return started.exit_code;
  }
  int exit_code = 0;
  const std::unique_ptr<ProgramWindows> windows = view.OpenWindows(exit_code);
  if (windows == nullptr) return exit_code;
  CommandProgress progress(&windows->Progress());
  windows->WindowPrompter().SetProgress(&progress);
  started.binding->TellPausesTo(progress);
  // A stuck robot-library call is left where it is: the process ends under it.
  WayOut way_out(windows->WindowPrompter(), &progress, step_text::kAppName,
                 [&windows](int code) { windows->EndProcess(code); });
  way_out.SetEndHandler([&windows] { windows->EndWindows(); });
  way_out.SetCloseWhenDoneHandler([&windows] { windows->CloseWhenDone(); });
  const std::unique_ptr<EndRequests> ends = windows->ListenForEnds(way_out);
  const std::unique_ptr<EventPump> pump = windows->MakePump();
  started.binding->RunLoaderCallsOn(*pump, &way_out);
  RunMainWindow(
      TellingProgress(started.binding->Seams(), progress), windows->WindowPrompter(),
      [&windows](WindowLogic& window) { windows->RunTopLevel(window); },
      started.binding->virtual_loader != nullptr);
  // While the pump it waits in still exists.
  started.binding->EndWorker();
  ends->Ended();
  return way_out.EndRequested() ? way_out.EndExitCode() : 0;
}

LoaderSeams KestovaUtilitiesApp::TellingProgress(LoaderSeams seams, CommandProgress& progress) {
  seams.tell_unanswered = [&progress](Pauses::Duration waited, Pauses::Duration) {
    progress.ShowLoaderUnanswered(waited);
  };
  return seams;
}

StartUpResult KestovaUtilitiesApp::StartUp(
    const std::vector<std::string>& arguments, const std::string& program,
    const std::string& executable, Pauses& pauses, bool direct_link_only,
    const std::function<bool(const std::string&)>& retry_when_held,
    const std::function<bool(const std::string&)>& go_on_unheld) {
  StartUpResult result;
  const CommandLineResult parsed = ParseCommandLine(arguments);
  if (!parsed.options) {
    result.exit_code = StartUpResult::kExitBadOption;
    result.error = parsed.error;
    return result;
  }
  CommandLineOptions options = *parsed.options;
  if (direct_link_only) {
    options.direct_link = true;
    options.robot_library.clear();
  }
  if (options.action == CommandLineOptions::Action::kHelp) {
    result.output = UsageText(program);
    return result;
  }
  if (options.action == CommandLineOptions::Action::kListFaults) {
    result.output = parsed.fault_list;
    return result;
  }
  if (options.action == CommandLineOptions::Action::kVersion) {
    result.output = ToUtf8(step_text::kAppName) + ' ' + KESTOVA_VERSION + '\n';
    return result;
  }
  std::string error;
  BindFailure failure = BindFailure::kNone;
  // The loader is held for as long as the program runs, against every other program.
  LoaderHold hold{step_text::kAppName, kHoldWait};
  for (;;) {
    result.binding = BindLoader(options, executable, pauses, &error, &failure, &hold);
    if (result.binding != nullptr) break;
    if (failure == BindFailure::kLoaderHeld && retry_when_held && retry_when_held(error)) continue;
    if (failure == BindFailure::kLockUnsafe && go_on_unheld && go_on_unheld(error)) {
      hold.go_on_unheld = true;
      continue;
    }
    break;
  }
  if (result.binding == nullptr) {
    result.exit_code = failure == BindFailure::kRefused ? StartUpResult::kExitBadOption
                                                        : StartUpResult::kExitNoBinding;
    result.error = error;
    result.offer_direct_link = failure == BindFailure::kRobotLibrary;
    result.loader_held = failure == BindFailure::kLoaderHeld;
  }
  return result;
}

bool KestovaUtilitiesApp::AskRetryWhenHeld(Prompter& prompter, const std::string& error) {
  return prompter.ShowMessage(
             step_text::kAppName, FromUtf8(error) + L"\n\n" + main_window_text::kRetryWhenHeld,
             Prompter::Buttons::kRetryCancel, Prompter::Icon::kWarning) == Prompter::Answer::kRetry;
}

bool KestovaUtilitiesApp::AskGoOnUnheld(Prompter& prompter, const std::string& error) {
  // A box's text is a sentence of its own; the binding's is a part of a console line.
  std::wstring text = FromUtf8(error);
  if (!text.empty() && text[0] >= L'a' && text[0] <= L'z') {
    text[0] = static_cast<wchar_t>(text[0] - L'a' + L'A');
  }
  return prompter.ShowMessage(step_text::kAppName, text + L".\n\n" + binding_text::kGoOnUnheld,
                              Prompter::Buttons::kYesNo,
                              Prompter::Icon::kWarning) == Prompter::Answer::kYes;
}

bool KestovaUtilitiesApp::OfferDirectLink(Prompter& prompter, const std::string& error) {
  return prompter.ShowMessage(
             step_text::kAppName, FromUtf8(error) + L"\n\n" + main_window_text::kOfferDirectLink,
             Prompter::Buttons::kYesNo, Prompter::Icon::kWarning) == Prompter::Answer::kYes;
}

void KestovaUtilitiesApp::RunMainWindow(const LoaderSeams& seams, Prompter& prompter,
                                        const std::function<void(WindowLogic&)>& run_top_level,
                                        bool virtual_loader) {
  {
    MainDialog window(seams, prompter, virtual_loader);
    try {
      if (window.Initialize()) run_top_level(window);
    } catch (const ProgramEnding&) {
      // The command that ran stopped before its next loader call and its windows have gone.
      window.DestroyLibrary();
    }
  }
  // The port list outlives the bus whose handles its entries hold (the program's bindings go
  // first); with the window gone nothing uses an entry any more, so they close now, through a bus
  // that still exists.
  if (seams.ports != nullptr) seams.ports->Clear();
}

}  // namespace kestova
