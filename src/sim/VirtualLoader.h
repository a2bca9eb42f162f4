#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "loader/RobotLibrary.h"
#include "platform/Pauses.h"
#include "usb/UsbPrintBus.h"

namespace kestova::sim {

enum class LoaderModel { k4200, kSe3 };

// One entry of the virtual loader's trace: every frame in, packet out and library call, with its
// time on the Pauses clock.
struct TraceEntry {
  enum class Kind { kFrame, kPacket, kFirmware, kLibraryCall, kEvent };
  std::int64_t time_ms = 0;
  Kind kind = Kind::kEvent;
  std::vector<std::uint8_t> bytes;  // frames, packets, firmware (the first bytes)
  std::string text;                 // library calls and events, human-readable
};

// Faults that can be switched on at any time, for tests and training.
struct Faults {
  bool unplugged = false;          // the USB device is gone: opens fail
  bool held_by_other = false;      // another program holds the device: exclusive opens fail
  bool silent = false;             // reads never complete (time-out)
  int empty_reads = 0;             // this many next reads complete with no byte
  bool short_reads = false;        // packets come cut short
  bool corrupt_start = false;      // packets carry a wrong start byte
  bool corrupt_end = false;        // ... a wrong end byte
  bool corrupt_checksum = false;   // ... a wrong checksum
  bool wrong_echo = false;         // replies echo another opcode
  bool never_ready = false;        // the state letter never comes back to I
  bool sticky_error = false;       // a pending error that clearing does not clear
  std::optional<RobotLibResult> library_failure;  // every robot library call fails with it
};

// The virtual loader: one mechanical model of a 4200-series or SE-3 loader, reachable as a
// RobotLibrary and as a UsbPrintBus that share its state. Time runs on the Pauses clock.
class VirtualLoader {
 public:
  VirtualLoader(LoaderModel model, Pauses& pauses);
  ~VirtualLoader();
  VirtualLoader(const VirtualLoader&) = delete;
  VirtualLoader& operator=(const VirtualLoader&) = delete;

  RobotLibrary& Library();
  UsbPrintBus& Bus();

  Faults& faults();
  const std::vector<TraceEntry>& Trace() const;
  // The command frames the loader received, in order (a convenience over Trace()).
  std::vector<std::vector<std::uint8_t>> ReceivedFrames() const;
  // Also writes each trace entry as a line to this file from now on. False when it cannot open.
  bool StartTraceFile(const std::filesystem::path& path);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace kestova::sim
