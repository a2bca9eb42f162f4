#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/Pauses.h"

namespace kestova {

// One trace file: a line per library call, frame or packet, stamped with the Pauses clock and
// flushed at once so that a trace survives a crash of the vendor library.
class TraceLog {
 public:
  TraceLog(const std::filesystem::path& path, const Pauses& clock);
  bool IsOpen() const { return file_.is_open(); }
  void Line(const std::string& text);

  static std::string Hex(const std::uint8_t* bytes, std::size_t count);

 private:
  std::ofstream file_;
  const Pauses& clock_;
};

}  // namespace kestova
