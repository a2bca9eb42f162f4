#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "fixtures/VirtualPauses.h"
#include "loader/KestovaLoader.h"
#include "models/LoaderFactory.h"
#include "platform/WideText.h"
#include "sim/VirtualLoader.h"
#include "usb/LoaderPort.h"

namespace kestova::sim::testing {

// The virtual loader's port (number 1), by a name that no real node has, on every host.
inline std::wstring VirtualPortName() { return L"virtual USB port 1"; }

// The tool's loader object wired to a virtual loader the way start-up wires it to hardware:
// library initialised, the one robot detected, the model's loader object made and refreshed.
class ServiceFixture {
 public:
  explicit ServiceFixture(const LoaderModel& model, const VirtualLoaderConfig& config = {})
      : virtual_loader(model, pauses, config) {}

  // Start-up detection; false (with a test failure) when any step fails.
  bool Detect() {
    RobotLibrary& library = virtual_loader.Library();
    library.Initialize();
    std::array<RobotLibHandle, 10> robots{};
    std::uint32_t count = 10;
    if (library.EnumRobots(robots.data(), &count) != 0 || count != 1) {
      ADD_FAILURE() << "expected one robot, got " << count;
      return false;
    }
    RobotInfoRecord info{};
    if (library.GetRobotInfo(robots[0], info.data()) != 0) {
      ADD_FAILURE() << "no robot information";
      return false;
    }
    loader = std::make_unique<KestovaLoader>(
        robots[0], seams,
        CommandsForModel(ModelOfName(ReadUtf16LeText(info, kRobotInfoModelNameOffset))));
    if (!loader || !loader->RefreshRobotInfo()) {
      ADD_FAILURE() << "refresh failed";
      return false;
    }
    return true;
  }

  VirtualPauses pauses;
  VirtualLoader virtual_loader;
  LoaderPortList ports;  // the test's own, never the process-wide one
  LoaderSeams seams{&virtual_loader.Library(), &pauses, &virtual_loader.Bus(), &ports};
  std::unique_ptr<KestovaLoader> loader;
};

}  // namespace kestova::sim::testing
