#include "app/TraceLog.h"

#include <cstdio>

namespace kestova {

TraceLog::TraceLog(const std::filesystem::path& path, const Pauses& clock)
    : file_(path, std::ios::out | std::ios::trunc), clock_(clock) {}

void TraceLog::Line(const std::string& text) {
  if (!file_.is_open()) return;
  file_ << clock_.Now().count() << " ms " << text << '\n';
  file_.flush();
}

std::string TraceLog::Hex(const std::uint8_t* bytes, std::size_t count) {
  std::string text;
  char digits[4];
  for (std::size_t i = 0; i < count; ++i) {
    std::snprintf(digits, sizeof digits, i == 0 ? "%02X" : " %02X", bytes[i]);
    text += digits;
  }
  return text;
}

}  // namespace kestova
