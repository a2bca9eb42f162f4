/*
 * Records what passes through the virtual loader as timestamped entries in memory and, once
 * StartFile has succeeded, also writes each one to a file as a formatted line.
 */
#include "sim/LoaderTrace.h"

#include <cstdio>

#include "platform/HostPath.h"

namespace kestova::sim {
namespace {

const char* KindName(TraceEntry::Kind kind) {
  switch (kind) {
    case TraceEntry::Kind::kFrame:
      return "FRAME";
    case TraceEntry::Kind::kPacket:
      return "PACKET";
    case TraceEntry::Kind::kFirmware:
      return "FIRMWARE";
    case TraceEntry::Kind::kLibraryCall:
      return "LIBRARY";
    case TraceEntry::Kind::kEvent:
      return "EVENT";
  }
  return "?";
}

}  // namespace

void LoaderTrace::Add(TraceEntry::Kind kind, std::span<const std::uint8_t> bytes,
                      std::string text) {
  TraceEntry entry;
  entry.time_ms = pauses_->Now().count();
  entry.kind = kind;
  entry.bytes.assign(bytes.begin(), bytes.end());
  entry.text = std::move(text);
  // Has to come before the entry is moved into the list, since formatting still needs its bytes
  // and text.
  if (file_ != nullptr) file_->Write(FormatTraceLine(entry) + '\n');
  entries_.push_back(std::move(entry));
}

bool LoaderTrace::StartFile(const std::filesystem::path& path) {
  std::wstring error;
  file_ = SafeOutputFile::Create(PathFromFs(path), &error);
  // A failed start leaves no file, not even one opened earlier, and the trace goes on in memory
  // only.
  if (file_ != nullptr && !file_->Commit()) file_.reset();
  return file_ != nullptr;
}

std::string FormatTraceLine(const TraceEntry& entry) {
  char head[48];
  // The longest case fits: a 20-character time, 4 for the unit and 8 for the kind take 32 of the
  // 48.
  std::snprintf(head, sizeof head, "%10lld ms %-8s", static_cast<long long>(entry.time_ms),
                KindName(entry.kind));
  std::string line = head;
  for (std::uint8_t byte : entry.bytes) {
    char hex[4];
    std::snprintf(hex, sizeof hex, " %02X", byte);
    line += hex;
  }
  if (!entry.text.empty()) line += (entry.bytes.empty() ? " " : "  ") + entry.text;
  return line;
}

}  // namespace kestova::sim
