/*
 * Runs the loader's maintenance operations through one shared sequence of prompt, progress display
 * and operation. Each public function supplies only the prompt, the loader method and the name
 * shown meanwhile, and passes the method's result back.
 */
#include "steps/ServiceSteps.h"

#include <string>

#include "steps/StepTexts.h"

namespace kestova {
namespace {

bool PromptThenRun(KestovaLoader& loader, Prompter& prompter, const std::wstring& prompt,
                   bool (KestovaLoader::*operation)(), const wchar_t* name) {
  prompter.ShowMessage(step_text::kAppName, prompt, Prompter::Buttons::kOk,
                       Prompter::Icon::kWarning);
  // Taken only after the prompt is dismissed, so the wait cursor does not cover a message box that
  // waits for the operator.
  Prompter::WaitCursor wait = prompter.ShowWaitCursor();
  // Both guards are named locals so that they last until the operation has returned; an unnamed
  // temporary would end its display at once.
  Prompter::Activity activity = prompter.ShowActivity(name);
  return (loader.*operation)();
}

}  // namespace

bool AlignPrintheadSteps(KestovaLoader& loader, Prompter& prompter) {
  return PromptThenRun(loader, prompter, step_text::kDiscsAndCover, &KestovaLoader::AlignPrinthead,
                       step_text::kAligningPrinthead);
}

bool CleanPrintheadSteps(KestovaLoader& loader, Prompter& prompter) {
  return PromptThenRun(loader, prompter, step_text::kDiscsAndCover, &KestovaLoader::CleanPrinthead,
                       step_text::kCleaningPrinthead);
}

bool CalibrateDiscHeightSteps(KestovaLoader& loader, Prompter& prompter) {
  // The model decides only the prompt; the same calibration method runs for both.
  return PromptThenRun(
      loader, prompter,
      loader.IsSingleBinModel() ? step_text::kOneDiscInBin : step_text::kOneDiscInEachBin,
      &KestovaLoader::CalibrateDiscHeight, step_text::kCalibratingDiscHeight);
}

}  // namespace kestova
