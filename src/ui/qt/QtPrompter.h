#pragma once

#include "steps/Prompter.h"

namespace kestova {

// Real message boxes (QMessageBox), file dialog (QFileDialog) and override cursor.
class QtPrompter final : public Prompter {
 public:
  Answer ShowMessage(const std::wstring& caption, const std::wstring& text, Buttons buttons,
                     Icon icon) override;
  std::wstring AskOpenFile(const std::wstring& title, const std::wstring& filter,
                           const std::wstring& start_folder) override;

 protected:
  void BeginWait() override;
  void EndWait() override;

 private:
  int wait_depth_ = 0;
};

}  // namespace kestova
