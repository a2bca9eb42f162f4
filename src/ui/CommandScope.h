#pragma once

namespace kestova {

// Why the tool holds up the end of the session while a command runs: broken off, a command can
// leave the loader unusable (a firmware update) or a disc in the picker.
inline constexpr wchar_t kCommandRunsAtSessionEnd[] =
    L"A command is running on the loader. Stopping it now could leave the loader unusable; "
    L"the tool can stop when the command has finished.";

// Marks a window busy while one of its commands runs. The pauses keep the window painted, and a
// close request or a click handled then would act under the running command (a close would
// destroy the loader it uses), so the window logic ignores both while any scope is alive.
class CommandScope {
 public:
  explicit CommandScope(int& depth) : depth_(depth) { ++depth_; }
  ~CommandScope() { --depth_; }
  CommandScope(const CommandScope&) = delete;
  CommandScope& operator=(const CommandScope&) = delete;

 private:
  int& depth_;
};

}  // namespace kestova
