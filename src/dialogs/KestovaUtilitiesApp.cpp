#include "dialogs/KestovaUtilitiesApp.h"

#include <memory>
#include <string>
#include <vector>

#include "binding/LoaderBinding.h"
#include "dialogs/CommandLine.h"
#include "dialogs/MainDialog.h"
#include "dialogs/MainWindowTexts.h"
#include "platform/WideText.h"
#include "sim/FaultSwitches.h"
#include "steps/StepTexts.h"
#include "ui/WayOut.h"
#include "usb/LoaderPort.h"

#ifndef KESTOVA_VERSION
#define KESTOVA_VERSION "0.0.0"
#endif

namespace kestova {

StartUpResult KestovaUtilitiesApp::StartUp(
    const std::vector<std::string>& arguments, const std::string& program,
    const std::string& executable, Pauses& pauses, bool direct_link_only,
    const std::function<bool(const std::string&)>& retry_when_held) {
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
    result.output = sim::FaultList();
    return result;
  }
  if (options.action == CommandLineOptions::Action::kVersion) {
    result.output = ToUtf8(step_text::kAppName) + ' ' + KESTOVA_VERSION + '\n';
    return result;
  }
  std::string error;
  BindFailure failure = BindFailure::kNone;
  // The loader is held for as long as the program runs, against every other program.
  const LoaderHold hold{step_text::kAppName, kHoldWait};
  do {
    result.binding = BindLoader(options, executable, pauses, &error, &failure, &hold);
  } while (result.binding == nullptr && failure == BindFailure::kLoaderHeld && retry_when_held &&
           retry_when_held(error));
  if (result.binding == nullptr) {
    result.exit_code = StartUpResult::kExitNoBinding;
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

bool KestovaUtilitiesApp::OfferDirectLink(Prompter& prompter, const std::string& error) {
  return prompter.ShowMessage(
             step_text::kAppName, FromUtf8(error) + L"\n\n" + main_window_text::kOfferDirectLink,
             Prompter::Buttons::kYesNo, Prompter::Icon::kWarning) == Prompter::Answer::kYes;
}

void KestovaUtilitiesApp::RunMainWindow(const LoaderSeams& seams, Prompter& prompter,
                                        const std::function<void(WindowLogic&)>& run_top_level) {
  {
    MainDialog window(seams, prompter);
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
