#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/Pauses.h"
#include "platform/SafeFile.h"

namespace kestova {

// One trace file: a line per library call, frame or packet, stamped with the Pauses clock and
// flushed at once so that a trace survives a crash of the vendor library. Lines may come from
// any thread. The file is a new one put in the place of what was at the path (SafeOutputFile): a
// device, a FIFO, a folder or a link there is refused and left as it is.
class TraceLog {
 public:
  TraceLog(std::wstring_view path, const Pauses& clock);
  ~TraceLog();
  TraceLog(const TraceLog&) = delete;
  TraceLog& operator=(const TraceLog&) = delete;

  bool IsOpen() const { return file_ != nullptr; }
  // Why the trace is not open: what SafeOutputFile said of its path, and the system's reason
  // alone (empty when the path was refused).
  const std::wstring& OpenError() const { return open_error_; }
  const std::wstring& OpenReason() const { return open_reason_; }
  void Line(const std::string& text);
  // Whether a line could not be written (a full disc); the system's reason for the first such
  // failure, empty where it gave none.
  bool HasFailed() const { return failed_; }
  std::wstring FailureReason() const;

  // Writes `text` as a line to every trace open now: what the platform tells of its own accord
  // (a damaged settings file moved aside) belongs in whichever trace is being written.
  static void LineInEveryTrace(const std::string& text);

  static std::string Hex(const std::uint8_t* bytes, std::size_t count);

 private:
  mutable std::mutex mutex_;
  std::unique_ptr<SafeOutputFile> file_;
  std::wstring open_error_;
  std::wstring open_reason_;
  const Pauses& clock_;
  // Written under mutex_ by whichever thread traces; read without it by the run's end.
  std::atomic<bool> failed_ = false;
};

}  // namespace kestova
