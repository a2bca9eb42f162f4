#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/Pauses.h"
#include "platform/SafeFile.h"

namespace kestova::sim {

// One entry of the virtual loader's trace: every frame in, packet out and library call, with its
// time on the Pauses clock.
struct TraceEntry {
  enum class Kind { kFrame, kPacket, kFirmware, kLibraryCall, kEvent };
  std::int64_t time_ms = 0;
  Kind kind = Kind::kEvent;
  std::vector<std::uint8_t> bytes;  // frames, packets, firmware (the first bytes)
  std::string text;                 // library calls and events, human-readable
};

// The trace in memory, and optionally line by line in a file (a new one in the path's place, as
// SafeOutputFile puts it), written per line so that a trace of a session that crashed is
// complete up to the crash.
class LoaderTrace {
 public:
  explicit LoaderTrace(const Pauses& pauses) : pauses_(&pauses) {}

  void Add(TraceEntry::Kind kind, std::span<const std::uint8_t> bytes, std::string text = {});
  void AddText(TraceEntry::Kind kind, std::string text) { Add(kind, {}, std::move(text)); }

  const std::vector<TraceEntry>& Entries() const { return entries_; }
  void Clear() { entries_.clear(); }
  bool StartFile(const std::filesystem::path& path);

 private:
  const Pauses* pauses_;
  std::vector<TraceEntry> entries_;
  std::unique_ptr<SafeOutputFile> file_;
};

// The line an entry takes in the trace file: time, kind, hex bytes, text.
std::string FormatTraceLine(const TraceEntry& entry);

}  // namespace kestova::sim
