/*
 * Runs three of the loader's service operations, each behind a message that the operator must
 * acknowledge first. The public functions supply only the prompt, the operation and the activity's
 * name; the shared helper keeps the order and passes the operation's bool back unchanged.
 */
#include "app/ServiceSteps.h"

#include <string>

#include "app/AppTexts.h"

namespace kestova {
namespace {

bool PromptThenRun(KestovaLoader& loader, Prompter& prompter, const std::wstring& prompt,
                   bool (KestovaLoader::*operation)(), const wchar_t* name) {
  // The box offers only OK, so its answer is not looked at and the operation follows in every
  // case.
  prompter.ShowMessage(app_text::kAppName, prompt, Prompter::Buttons::kOk,
                       Prompter::Icon::kWarning);
  // Both locals live until the operation has returned, because the return value is computed before
  // they are destroyed. As unnamed temporaries they would be gone before it started.
  Prompter::WaitCursor wait = prompter.ShowWaitCursor();
  Prompter::Activity activity = prompter.ShowActivity(name);
  return (loader.*operation)();
}

}  // namespace

bool AlignPrintheadSteps(KestovaLoader& loader, Prompter& prompter) {
  return PromptThenRun(loader, prompter, app_text::kDiscsAndCover, &KestovaLoader::AlignPrinthead,
                       app_text::kAligningPrinthead);
}

bool CleanPrintheadSteps(KestovaLoader& loader, Prompter& prompter) {
  return PromptThenRun(loader, prompter, app_text::kDiscsAndCover, &KestovaLoader::CleanPrinthead,
                       app_text::kCleaningPrinthead);
}

bool CalibrateDiscHeightSteps(KestovaLoader& loader, Prompter& prompter) {
  // The model changes only the prompt; the operation is the same for both.
  return PromptThenRun(
      loader, prompter,
      loader.IsSingleBinModel() ? app_text::kOneDiscInBin : app_text::kOneDiscInEachBin,
      &KestovaLoader::CalibrateDiscHeight, app_text::kCalibratingDiscHeight);
}

}  // namespace kestova
