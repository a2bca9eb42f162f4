#pragma once

namespace kestova {

// Marks a window busy while one of its commands runs. The pauses let the window repaint, and a
// close request that arrived then would destroy the loader under the running command, so the
// windows ignore close requests while any scope is alive.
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
