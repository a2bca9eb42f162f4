// A fixed calibration session against the virtual loader in real time, as the programs run it:
// every loader call on the loader's worker while the caller waits, and each pause told to the
// command progress. Prints how close the wall time comes to the pauses the tool must make (the
// loader should add nothing a person would notice) and how much of that time the process spends
// on the CPU (it should sleep, not spin).
#include <array>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>

#include "bench/CountingPauses.h"
#include "binding/EventPump.h"
#include "binding/LoaderWorker.h"
#include "binding/WorkerRobotLibrary.h"
#include "binding/WorkerUsbPrintBus.h"
#include "loader/KestovaLoader.h"
#include "models/LoaderTypes.h"
#include "platform/WideText.h"
#include "sim/VirtualLoader.h"
#include "steps/LoaderCreation.h"
#include "ui/CommandProgress.h"
#include "usb/LoaderPort.h"

namespace {

using kestova::KestovaLoader;

constexpr double kWallTarget = 1.02;
constexpr double kCpuTarget = 0.01;

// Counts what the windows would be told to show.
class CountingDisplay final : public kestova::ProgressDisplay {
 public:
  void ShowBusy(const std::wstring&) override { ++busy; }
  void ShowWait(const std::wstring&, kestova::Pauses::Duration) override { ++waits; }
  void HideProgress() override {}
  int busy = 0;
  int waits = 0;
};

bool RunSession(KestovaLoader& loader) {
  bool ok = true;
  const int offsets = loader.GetRightBinOffset() + loader.GetLeftBinOffset() +
                      loader.GetPrinterOffset() + loader.GetRecorderOffset() +
                      loader.GetPickDepth();
  std::printf("offset sum read: %d\n", offsets);
  ok &= loader.SetOffsetAndMoveTo(loader.GetPrinterOffset() + 1, kestova::Printer);
  ok &= loader.SetOffsetAndMoveTo(loader.GetRightBinOffset() - 1, kestova::RightBin);
  ok &= loader.PickFromRightBin();
  ok &= loader.MoveTo(kestova::Printer);
  ok &= loader.Hover();
  ok &= loader.MoveTo(kestova::RightBin);
  ok &= loader.DropDisc();
  ok &= loader.RestoreFactoryOffsets();
  return ok;
}

}  // namespace

int main() {
  kestova::bench::CountingPauses pauses;
  kestova::sim::VirtualLoader virtual_loader(kestova::k4200Model, pauses);
  kestova::LoaderPortList ports;
  kestova::BlockingEventPump pump;
  kestova::LoaderWorker worker(pump);
  kestova::WorkerRobotLibrary worker_library(virtual_loader.Library(), worker);
  kestova::WorkerUsbPrintBus worker_bus(virtual_loader.Bus(), worker);
  CountingDisplay display;
  kestova::CommandProgress progress(&display);
  kestova::ListenedPauses listened(pauses);
  listened.SetListener(&progress);
  const kestova::LoaderSeams seams{&worker_library, &listened, &worker_bus, &ports};

  const auto wall_start = std::chrono::steady_clock::now();
  const std::clock_t cpu_start = std::clock();

  kestova::RobotLibrary& library = worker_library;
  library.Initialize();
  std::array<RobotLibHandle, 10> robots{};
  std::uint32_t count = 10;
  kestova::RobotInfoRecord info{};
  if (library.EnumRobots(robots.data(), &count) != 0 || count != 1 ||
      library.GetRobotInfo(robots[0], info.data()) != 0) {
    std::fprintf(stderr, "detection failed\n");
    return 1;
  }
  std::unique_ptr<KestovaLoader> loader = kestova::CreateLoaderForModel(
      kestova::ReadUtf16LeText(info, kestova::kRobotInfoModelNameOffset), robots[0], seams);
  progress.Begin(L"Calibrating picker positions");
  const bool ran = loader && loader->RefreshRobotInfo() && RunSession(*loader);
  progress.End();
  if (!ran) {
    std::fprintf(stderr, "session failed: %s\n",
                 loader ? kestova::ToUtf8(loader->GetLastErrorText()).c_str() : "no loader");
    return 1;
  }

  const double cpu_s = static_cast<double>(std::clock() - cpu_start) / CLOCKS_PER_SEC;
  const double wall_s =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start).count();
  const double paused_s = std::chrono::duration<double>(pauses.TotalPaused()).count();
  const double wall_ratio = wall_s / paused_s;
  const double cpu_ratio = cpu_s / wall_s;
  std::printf("frames received:        %zu\n", virtual_loader.ReceivedFrames().size());
  std::printf("progress shown:         %d busy, %d waits\n", display.busy, display.waits);
  std::printf("required pauses:        %.3f s\n", paused_s);
  std::printf("wall time:              %.3f s\n", wall_s);
  std::printf("process CPU time:       %.4f s\n", cpu_s);
  std::printf("wall / required pauses: %.4f (target <= %.2f) %s\n", wall_ratio, kWallTarget,
              wall_ratio <= kWallTarget ? "ok" : "OVER");
  std::printf("CPU / wall:             %.5f (target <= %.2f) %s\n", cpu_ratio, kCpuTarget,
              cpu_ratio <= kCpuTarget ? "ok" : "OVER");
  return 0;
}
