/*
 * Writes time-stamped lines to a file and keeps a list of living logs, so that one message can
 * reach them all. open_traces_mutex guards the list, mutex_ each log's file. LineInEveryTrace
 * takes them in that order; taking them the other way round could deadlock.
 */
#include "binding/TraceLog.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <vector>

namespace kestova {
namespace {

std::mutex open_traces_mutex;
std::vector<TraceLog*> open_traces;

}  // namespace

TraceLog::TraceLog(const std::filesystem::path& path, const Pauses& clock)
    : file_(path, std::ios::out | std::ios::trunc), clock_(clock) {
  std::lock_guard lock(open_traces_mutex);
  open_traces.push_back(this);
}

TraceLog::~TraceLog() {
  std::lock_guard lock(open_traces_mutex);
  open_traces.erase(std::remove(open_traces.begin(), open_traces.end(), this), open_traces.end());
}

void TraceLog::Line(const std::string& text) {
  std::lock_guard lock(mutex_);
  if (!file_.is_open() || failed_) return;
  // Cleared so that failure_errno_ cannot pick up an older error.
  errno = 0;
  file_ << clock_.Now().count() << " ms " << text << '\n';
  file_.flush();
  if (!file_) {
    failed_ = true;
    failure_errno_ = errno;
  }
}

void TraceLog::LineInEveryTrace(const std::string& text) {
  std::lock_guard lock(open_traces_mutex);
  for (TraceLog* trace : open_traces) trace->Line(text);
}

std::string TraceLog::Hex(const std::uint8_t* bytes, std::size_t count) {
  std::string text;
  // Room for a space, two digits and the terminator: bytes 10 and 255 give "0A FF".
  char digits[4];
  for (std::size_t i = 0; i < count; ++i) {
    std::snprintf(digits, sizeof digits, i == 0 ? "%02X" : " %02X", bytes[i]);
    text += digits;
  }
  return text;
}

}  // namespace kestova
