#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "ui/Prompter.h"

namespace kestova::testing {

// Answers message boxes and file dialogs from a script and records what was asked. Unscripted
// Retry/Cancel boxes are cancelled, so a test never loops for ever; unscripted file dialogs are
// cancelled too.
class FakePrompter final : public Prompter {
 public:
  struct Message {
    std::wstring caption;
    std::wstring text;
    Buttons buttons;
    Icon icon;
    bool wait_cursor_shown;
  };
  struct FileRequest {
    std::wstring title;
    std::wstring filter;
    std::wstring start_folder;
  };

  std::deque<Answer> answers;
  std::deque<std::wstring> files;
  // Runs when a box is shown, before it is answered: the operator acting while the box is up.
  std::function<void(const Message&)> on_message;

  std::vector<Message> messages;
  std::vector<FileRequest> file_requests;
  int wait_depth = 0;
  int waits_started = 0;

  Answer ShowMessage(const std::wstring& caption, const std::wstring& text, Buttons buttons,
                     Icon icon) override {
    messages.push_back({caption, text, buttons, icon, wait_depth > 0});
    if (on_message) on_message(messages.back());
    if (answers.empty()) return buttons == Buttons::kOk ? Answer::kOk : Answer::kCancel;
    const Answer answer = answers.front();
    answers.pop_front();
    return answer;
  }

  std::wstring AskOpenFile(const std::wstring& title, const std::wstring& filter,
                           const std::wstring& start_folder) override {
    file_requests.push_back({title, filter, start_folder});
    if (files.empty()) return {};
    std::wstring path = files.front();
    files.pop_front();
    return path;
  }

  std::vector<std::wstring> Texts() const {
    std::vector<std::wstring> texts;
    for (const Message& message : messages) texts.push_back(message.text);
    return texts;
  }

 protected:
  void BeginWait() override {
    ++wait_depth;
    ++waits_started;
  }
  void EndWait() override { --wait_depth; }
};

}  // namespace kestova::testing
