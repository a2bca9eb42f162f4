/*
 * Writes time-stamped trace lines until the first failure, after which the log stays silent.
 */
#include "app/TraceLog.h"

#include <cerrno>
#include <cstdio>

namespace kestova {

TraceLog::TraceLog(const std::filesystem::path& path, const Pauses& clock)
    : file_(path, std::ios::out | std::ios::trunc), clock_(clock) {}

void TraceLog::Line(const std::string& text) {
  if (!file_.is_open() || failed_) return;
  // Cleared first, so that an older error is not taken for this write's.
  errno = 0;
  file_ << clock_.Now().count() << " ms " << text << '\n';
  file_.flush();
  if (!file_) {
    failed_ = true;
    failure_errno_ = errno;
  }
}

std::string TraceLog::Hex(const std::uint8_t* bytes, std::size_t count) {
  std::string text;
  // Room for a space, two digits and the terminator: 0x0A, 0xFF becomes "0A FF".
  char digits[4];
  for (std::size_t i = 0; i < count; ++i) {
    std::snprintf(digits, sizeof digits, i == 0 ? "%02X" : " %02X", bytes[i]);
    text += digits;
  }
  return text;
}

}  // namespace kestova
