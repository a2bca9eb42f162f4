#include "app/ServiceSteps.h"

#include <string>

#include "app/AppTexts.h"

namespace kestova {
namespace {

bool PromptThenRun(KestovaLoader& loader, Prompter& prompter, const std::wstring& prompt,
                   bool (KestovaLoader::*operation)()) {
  prompter.ShowMessage(app_text::kAppName, prompt, Prompter::Buttons::kOk,
                       Prompter::Icon::kWarning);
  Prompter::WaitCursor wait = prompter.ShowWaitCursor();
  return (loader.*operation)();
}

}  // namespace

bool AlignPrintheadSteps(KestovaLoader& loader, Prompter& prompter) {
  return PromptThenRun(loader, prompter, app_text::kDiscsAndCover, &KestovaLoader::AlignPrinthead);
}

bool CleanPrintheadSteps(KestovaLoader& loader, Prompter& prompter) {
  return PromptThenRun(loader, prompter, app_text::kDiscsAndCover, &KestovaLoader::CleanPrinthead);
}

bool CalibrateDiscHeightSteps(KestovaLoader& loader, Prompter& prompter) {
  return PromptThenRun(
      loader, prompter,
      loader.IsSingleBinModel() ? app_text::kOneDiscInBin : app_text::kOneDiscInEachBin,
      &KestovaLoader::CalibrateDiscHeight);
}

}  // namespace kestova
