#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "loader/RobotLibrary.h"
#include "platform/Pauses.h"
#include "sim/Faults.h"
#include "sim/LoaderState.h"
#include "sim/LoaderTrace.h"
#include "sim/VirtualLoaderConfig.h"
#include "usb/LoaderModels.h"
#include "usb/UsbPrintBus.h"

namespace kestova::sim {

// The virtual loader: one mechanical model of a loader of any model, reachable as a
// RobotLibrary and as a UsbPrintBus that share its state. Time runs on the Pauses clock: busy
// periods end by it, and a silent device's reads spend their time-out on it (Pauses::Elapse).
// Nothing here sleeps or spins; with SystemPauses the loader takes about as long as hardware.
//
// The error codes it raises and their texts are listed in LoaderErrors.h; the firmware version
// form it reads from a firmware file in FirmwareImage.h; its busy periods in LoaderTimings.h.
class VirtualLoader {
 public:
  VirtualLoader(const LoaderModel& model, Pauses& pauses);
  VirtualLoader(const LoaderModel& model, Pauses& pauses, const VirtualLoaderConfig& config);
  ~VirtualLoader();
  VirtualLoader(const VirtualLoader&) = delete;
  VirtualLoader& operator=(const VirtualLoader&) = delete;

  RobotLibrary& Library();
  UsbPrintBus& Bus();

  Faults& faults();
  // Lets every robot library call that the library-hang fault holds return (with an invalid-handle
  // result), and every later one through; returns once none is held. The destructor does it too.
  void ReleaseHungCalls();
  // Blocks until a robot library call hangs in the library-hang fault.
  void WaitForHungCall();
  // Whether a robot library call hangs in the library-hang fault now (any thread).
  bool HasHungCall() const;
  const std::vector<TraceEntry>& Trace() const;
  // The command frames the loader received, in order (a convenience over Trace()).
  std::vector<std::vector<std::uint8_t>> ReceivedFrames() const;
  // Also writes each trace entry as a line to this file from now on. False when it cannot open.
  bool StartTraceFile(const std::filesystem::path& path);
  void ClearTrace();

  const LoaderModel& model() const;
  // The loader's state, to look at after an operation or to arrange before one (put discs in a
  // tray, empty a bin, raise an error).
  LoaderState& state();
  const LoaderState& state() const;
  // The device-interface path the bus lists.
  const std::wstring& DevicePath() const;
  // The raw byte of a calibration parameter by its number; none when the model has no such one.
  std::optional<std::uint8_t> Parameter(std::uint8_t number) const;
  // The current status packet, as a plain status read would deliver it without faults.
  std::vector<std::uint8_t> StatusPacket() const;
  // The handle the library gives drive `index` of robot 0.
  RobotLibHandle DriveHandle(std::size_t index) const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace kestova::sim
