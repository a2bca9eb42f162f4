#pragma once

namespace kestova {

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
