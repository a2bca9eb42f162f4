#pragma once

#include <string>

#include "steps/Prompter.h"

namespace kestova {

// The system's message boxes, open-file dialog and wait cursor.
class Win32Prompter final : public Prompter {
 public:
  // A message box owned by the active window of this thread, else by the innermost window of the
  // tool that is shown; with neither (start-up), a box of its own, modal to the whole program.
  Answer ShowMessage(const std::wstring& caption, const std::wstring& text, Buttons buttons,
                     Icon icon) override;

  // The system's open-file dialog without an owner: one filter entry whose description and
  // pattern are both `filter`; the folder of the path must exist, the file need not.
  std::wstring AskOpenFile(const std::wstring& title, const std::wstring& filter,
                           const std::wstring& start_folder) override;

  // The box's window style for a set of buttons and an icon.
  static unsigned MessageBoxStyle(Buttons buttons, Icon icon);

  // Room for the chosen path, in characters, with its terminating null.
  static constexpr unsigned kPathRoom = 260;

 protected:
  void BeginWait() override;
  void EndWait() override;
};

}  // namespace kestova
