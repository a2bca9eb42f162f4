#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>

#include "platform/Pauses.h"

namespace kestova {

// One trace file: a line per library call, frame or packet, stamped with the Pauses clock and
// flushed at once so that a trace survives a crash of the vendor library. Lines may come from
// any thread.
class TraceLog {
 public:
  TraceLog(const std::filesystem::path& path, const Pauses& clock);
  ~TraceLog();
  TraceLog(const TraceLog&) = delete;
  TraceLog& operator=(const TraceLog&) = delete;

  bool IsOpen() const { return file_.is_open(); }
  void Line(const std::string& text);
  // Whether a line could not be written (a full disc, a device that takes nothing); the system's
  // error number of the first such failure, 0 where it gave none.
  bool HasFailed() const { return failed_; }
  int FailureErrno() const { return failure_errno_; }

  // Writes `text` as a line to every trace open now: what the platform tells of its own accord
  // (a damaged settings file moved aside) belongs in whichever trace is being written.
  static void LineInEveryTrace(const std::string& text);

  static std::string Hex(const std::uint8_t* bytes, std::size_t count);

 private:
  std::mutex mutex_;
  std::ofstream file_;
  const Pauses& clock_;
  // Written under mutex_ by whichever thread traces; read without it by the run's end.
  std::atomic<bool> failed_ = false;
  std::atomic<int> failure_errno_ = 0;
};

}  // namespace kestova
