/*
 * Runs each service command through one shared sequence, which asks the operator, calls the loader
 * method under wait cursor and progress name, and turns its bool into a result.
 */
#include "steps/ServiceSteps.h"

#include <string>

#include "steps/StepTexts.h"

namespace kestova {
namespace {

ServiceResult PromptThenRun(KestovaLoader& loader, Prompter& prompter, const std::wstring& prompt,
                            bool (KestovaLoader::*operation)(), const wchar_t* name) {
  // The operator may have clicked the wrong button: the picker moves only on OK.
  if (prompter.ShowMessage(step_text::kAppName, prompt, Prompter::Buttons::kOkCancel,
                           Prompter::Icon::kWarning) != Prompter::Answer::kOk) {
    return ServiceResult::kCancelled;
  }
  // Both guards start only after OK, so a cancelled command shows neither. They last until the
  // operation has returned and end in reverse order, the activity before the cursor.
  Prompter::WaitCursor wait = prompter.ShowWaitCursor();
  Prompter::Activity activity = prompter.ShowActivity(name);
  return (loader.*operation)() ? ServiceResult::kDone : ServiceResult::kFailed;
}

}  // namespace

ServiceResult AlignPrintheadSteps(KestovaLoader& loader, Prompter& prompter) {
  return PromptThenRun(loader, prompter, step_text::kDiscsAndCover, &KestovaLoader::AlignPrinthead,
                       step_text::kAligningPrinthead);
}

ServiceResult CleanPrintheadSteps(KestovaLoader& loader, Prompter& prompter) {
  return PromptThenRun(loader, prompter, step_text::kDiscsAndCover, &KestovaLoader::CleanPrinthead,
                       step_text::kCleaningPrinthead);
}

ServiceResult CalibrateDiscHeightSteps(KestovaLoader& loader, Prompter& prompter) {
  // Only this prompt depends on the model: one disc in total for a single bin, otherwise one disc
  // in each.
  return PromptThenRun(
      loader, prompter,
      loader.IsSingleBinModel() ? step_text::kOneDiscInBin : step_text::kOneDiscInEachBin,
      &KestovaLoader::CalibrateDiscHeight, step_text::kCalibratingDiscHeight);
}

}  // namespace kestova
