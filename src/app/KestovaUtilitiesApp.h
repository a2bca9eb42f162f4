#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "loader/KestovaLoader.h"

namespace kestova {

class EventPump;
class LoaderWorker;
class ListenedPauses;
class PauseListener;
class Pauses;
class Prompter;
struct CommandLineOptions;
class WindowLogic;
class TraceLog;
class TracingRobotLibrary;
class TracingUsbPrintBus;
class WorkerRobotLibrary;
class WorkerUsbPrintBus;
class WayOut;
namespace sim {
class VirtualLoader;
}

// What the windows reach the world through, and who owns it: the virtual loader or the platform's
// robot library and USB bus, each traced when asked to.
struct Bindings {
  explicit Bindings(Pauses& real_time);
  ~Bindings();
  Bindings(const Bindings&) = delete;
  Bindings& operator=(const Bindings&) = delete;

  LoaderSeams Seams() const;

  // From now on every call into the library and the bus runs on one worker thread while the
  // window's thread waits in `pump`, which must outlive the bindings or EndWorker. With
  // `way_out` (which must outlive them too), a robot-library call that does not answer is told
  // to it, by the bindings' clock, and no call starts once the program ends.
  void RunLoaderCallsOn(EventPump& pump, WayOut* way_out = nullptr);
  // From now on `listener` hears of each pause the loader makes (the progress of a command).
  void TellPausesTo(PauseListener& listener);
  // Joins the worker (after the calls handed to it); the library and the bus are called directly
  // again.
  void EndWorker();

  Pauses& pauses;
  std::unique_ptr<sim::VirtualLoader> virtual_loader;
  std::unique_ptr<RobotLibrary> platform_library;
  std::unique_ptr<UsbPrintBus> platform_bus;
  std::unique_ptr<TraceLog> trace;
  std::unique_ptr<TracingRobotLibrary> traced_library;
  std::unique_ptr<TracingUsbPrintBus> traced_bus;
  std::unique_ptr<ListenedPauses> listened_pauses;
  // Last, so that the worker is joined before what it calls goes.
  std::unique_ptr<LoaderWorker> worker;
  std::unique_ptr<WorkerRobotLibrary> worker_library;
  std::unique_ptr<WorkerUsbPrintBus> worker_bus;
  RobotLibrary* library = nullptr;
  UsbPrintBus* bus = nullptr;
};

// How start-up went: either the process ends now with `exit_code` (after `output` on standard
// output, or `error` on standard error and, where a window system is at hand, in a message box),
// or `bindings` are ready for the main window.
struct StartUpResult {
  static constexpr int kExitBadOption = 2;
  static constexpr int kExitNoBinding = 1;

  std::unique_ptr<Bindings> bindings;
  int exit_code = 0;
  std::string output;
  // One line without the program's name in front; empty when nothing failed.
  std::string error;
};

// The application object, shared by every binding's main: reads the options, binds the platform
// or the virtual loader, and runs the main window.
class KestovaUtilitiesApp {
 public:
  // `arguments` follow the program name, UTF-8. `program` is the name for the usage text;
  // `executable` the path of the running program, whose folder is searched for the robot
  // library first (empty: only the system's library path). `pauses` is the binding's real time.
  static StartUpResult StartUp(const std::vector<std::string>& arguments,
                               const std::string& program, const std::string& executable,
                               Pauses& pauses);

  // Binds what `options` name (the virtual loader, or the platform's robot library and USB bus),
  // traced when asked. Null, with `error` set, when that failed.
  static std::unique_ptr<Bindings> Bind(const CommandLineOptions& options,
                                        const std::string& executable, Pauses& pauses,
                                        std::string* error);

  // The line standard error gets for a start-up failure: the application's name, ": ", `error`.
  static std::string ErrorLine(const std::string& error);

  // The main window: start-up detection, then the window run by `run_top_level` until it
  // closes. The window's result is not used: the program ends when the window does, and when it
  // must end (ProgramEnding out of start-up or the windows) the library is ended as Exit ends it.
  static void RunMainWindow(const LoaderSeams& seams, Prompter& prompter,
                            const std::function<void(WindowLogic&)>& run_top_level);
};

}  // namespace kestova
