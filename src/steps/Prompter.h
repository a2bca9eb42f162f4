#pragma once

#include <string>

namespace kestova {

// Hears which command runs: the windows' progress strip shows its name.
class ActivityListener {
 public:
  virtual ~ActivityListener() = default;
  // Commands nest (a calibration dialog run by a main-window command): the innermost shows.
  virtual void Begin(const std::wstring& name) = 0;
  virtual void End() = 0;
};

// Everything the windows ask of the operator: message boxes, the open-file dialog, the wait
// cursor and the progress of a running command. Each view binding shows real ones; tests answer
// from a script. Toolkit-free so that the commands can be driven without a display.
class Prompter {
 public:
  // kOkCancel asks before something moves: Escape and the close box answer Cancel, as everywhere.
  enum class Buttons { kOk, kOkCancel, kRetryCancel, kYesNo };
  enum class Icon { kNone, kWarning };
  enum class Answer { kOk, kRetry, kCancel, kYes, kNo };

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

  // Names the command that runs for its lifetime: the windows show its progress meanwhile.
  class Activity {
   public:
    Activity(ActivityListener* progress, const std::wstring& name) : progress_(progress) {
      if (progress_ != nullptr) progress_->Begin(name);
    }
    ~Activity() {
      if (progress_ != nullptr) progress_->End();
    }
    Activity(Activity&& other) noexcept : progress_(other.progress_) { other.progress_ = nullptr; }
    Activity(const Activity&) = delete;
    Activity& operator=(const Activity&) = delete;
    Activity& operator=(Activity&&) = delete;

   private:
    ActivityListener* progress_;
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

  // What the commands' activities and pauses feed; none: they show nowhere.
  void SetProgress(ActivityListener* progress) { progress_ = progress; }
  Activity ShowActivity(const std::wstring& name) { return Activity(progress_, name); }

 protected:
  virtual void BeginWait() = 0;
  virtual void EndWait() = 0;

 private:
  ActivityListener* progress_ = nullptr;
};

}  // namespace kestova
