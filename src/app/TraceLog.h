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
  // Whether a line could not be written (a full disc, a device that takes nothing); the system's
  // error number of the first such failure, 0 where it gave none.
  bool HasFailed() const { return failed_; }
  int FailureErrno() const { return failure_errno_; }

  static std::string Hex(const std::uint8_t* bytes, std::size_t count);

 private:
  std::ofstream file_;
  const Pauses& clock_;
  bool failed_ = false;
  int failure_errno_ = 0;
};

}  // namespace kestova
