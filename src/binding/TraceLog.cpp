#include "binding/TraceLog.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "platform/ShownText.h"

namespace kestova {
namespace {

std::mutex open_traces_mutex;
std::vector<TraceLog*> open_traces;

}  // namespace

TraceLog::TraceLog(std::wstring_view path, const Pauses& clock) : clock_(clock) {
  file_ = SafeOutputFile::Create(path, &open_error_, SafeOutputFile::kUsualMode, &open_reason_);
  // In its place at once: a trace is for when the program does not get to its end.
  if (file_ != nullptr && !file_->Commit()) {
    open_error_ = file_->Error();
    open_reason_ = file_->Reason();
    file_.reset();
  }
  std::lock_guard lock(open_traces_mutex);
  open_traces.push_back(this);
}

TraceLog::~TraceLog() {
  std::lock_guard lock(open_traces_mutex);
  open_traces.erase(std::remove(open_traces.begin(), open_traces.end(), this), open_traces.end());
}

void TraceLog::Line(const std::string& text) {
  std::lock_guard lock(mutex_);
  if (file_ == nullptr || failed_) return;
  // One write per line, so that a crash of the vendor library keeps every line before it. What
  // came from outside stays on its line.
  const std::string line = std::to_string(clock_.Now().count()) + " ms " + ShownUtf8(text) + '\n';
  if (!file_->Write(line)) failed_ = true;
}

std::wstring TraceLog::FailureReason() const {
  std::lock_guard lock(mutex_);
  return file_ != nullptr ? file_->Reason() : std::wstring();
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
