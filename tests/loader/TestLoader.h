#pragma once

#include <cstdint>

#include "fixtures/FakeRobotLibrary.h"
#include "fixtures/ScriptedUsbPrintBus.h"
#include "loader/KestovaLoader.h"
#include "platform/Pauses.h"
#include "usb/LoaderPort.h"

namespace kestova::testing {

// A loader with no direct-link model: the library operations never reach these.
class TestLoader final : public KestovaLoader {
 public:
  using KestovaLoader::KestovaLoader;

  bool IsSingleBinModel() override { return false; }
  int GetRightBinOffset() override { return 0; }
  int GetLeftBinOffset() override { return 0; }
  int GetRecorderOffset() override { return 0; }
  int GetPrinterOffset() override { return 0; }
  int GetPickDepth() override { return 0; }
  bool IsDiscInPicker() override { return false; }
  bool WaitUntilReady(int, std::uint8_t&) override { return false; }
  bool MoveTo(int) override { return false; }
  bool SetOffsetAndMoveTo(int, int) override { return false; }
  bool RunCommand(std::uint8_t, int) override { return false; }
  bool CalibrateDiscHeightAt(std::uint8_t, int) override { return false; }
  int GetErrorCode() override { return 0; }
};

// One loader over a fake library, a virtual clock and an empty USB bus.
struct LoaderBench {
  static constexpr RobotLibHandle kRobot = 0x1001;

  FakeRobotLibrary library;
  VirtualPauses pauses;
  ScriptedUsbPrintBus bus{pauses};
  LoaderPortList ports;
  TestLoader loader{kRobot, LoaderSeams{&library, &pauses, &bus, &ports}};
};

}  // namespace kestova::testing
