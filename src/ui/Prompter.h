#pragma once

#include <string>

namespace kestova {

// Everything the windows ask of the operator: message boxes, the open-file dialog and the wait
// cursor. Each view binding shows real ones; tests answer from a script. Toolkit-free so that the
// commands can be driven without a display.
class Prompter {
 public:
  enum class Buttons { kOk, kRetryCancel };
  enum class Icon { kNone, kWarning };
  enum class Answer { kOk, kRetry, kCancel };

  // Shows the wait cursor for its lifetime. Guards nest.
  class WaitCursor {
   public:
    explicit WaitCursor(Prompter& prompter) : prompter_(&prompter) { prompter_->BeginWait(); }
    ~WaitCursor() {
      if (prompter_ != nullptr) prompter_->EndWait();
    }
    WaitCursor(WaitCursor&& other) noexcept : prompter_(other.prompter_) {
      other.prompter_ = nullptr;
    }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
    WaitCursor& operator=(WaitCursor&&) = delete;

   private:
    Prompter* prompter_;
  };

  virtual ~Prompter() = default;

  // A modal message box owned by the window that is active at the time (none at start-up).
  virtual Answer ShowMessage(const std::wstring& caption, const std::wstring& text, Buttons buttons,
                             Icon icon) = 0;

  // The open-file dialog, with no owner window: the chosen path, or empty when cancelled. The
  // filter is one entry whose description and pattern are both `filter`; the file itself need not
  // exist, its folder must.
  virtual std::wstring AskOpenFile(const std::wstring& title, const std::wstring& filter,
                                   const std::wstring& start_folder) = 0;

  WaitCursor ShowWaitCursor() { return WaitCursor(*this); }

 protected:
  virtual void BeginWait() = 0;
  virtual void EndWait() = 0;
};

}  // namespace kestova
