#pragma once

#include <string>
#include <vector>

#include "platform/Pauses.h"
#include "steps/Prompter.h"

namespace kestova {

// What a window shows of the command that runs in it: a strip below the template's controls
// with the command's name and a bar. Each view binding implements it for its innermost window.
class ProgressDisplay {
 public:
  virtual ~ProgressDisplay() = default;

  // `name` runs and how long it will take is not known (a poll, a transfer): a busy bar.
  virtual void ShowBusy(const std::wstring& name) = 0;
  // `name` waits `length` from now: a bar that fills in that time.
  virtual void ShowWait(const std::wstring& name, Pauses::Duration length) = 0;
  // Nothing runs.
  virtual void HideProgress() = 0;
  // A loader call has not answered for long: `text` says which and for how long, where the
  // command's name showed, or, with no window to show it in (start-up), in a small window of its
  // own.
  virtual void ShowUnanswered(const std::wstring& text) { ShowBusy(text); }
  // The call has answered; the small window, if any, goes.
  virtual void HideUnanswered() {}
};

// Turns the commands that run and the pauses they make into what the windows show. A command
// names itself (Prompter::ShowActivity); each of its waits longer than a second then shows with
// its length, and everything else (the short pauses between polls and before reads, the transfers
// themselves) as busy, because how long the poll or the transfer goes on is not known.
class CommandProgress final : public PauseListener, public ActivityListener {
 public:
  // Waits longer than this show their length.
  static constexpr Pauses::Duration kLongWait{1000};

  explicit CommandProgress(ProgressDisplay* display = nullptr) : display_(display) {}

  void Begin(const std::wstring& name) override;
  void End() override;

  void OnPause(Pauses::Duration length) override;

  // A loader call has not answered: `text` takes the command's place until Answered.
  void ShowUnanswered(const std::wstring& text);
  void Answered();
  // The loader has not answered a read for `waited`: said in the command's place until its next
  // long wait, or its end.
  void ShowLoaderUnanswered(Pauses::Duration waited);

 private:
  ProgressDisplay* display_;
  std::vector<std::wstring> names_;
  bool waiting_ = false;
  bool unanswered_ = false;
};

}  // namespace kestova
