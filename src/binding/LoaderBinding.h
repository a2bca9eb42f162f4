#pragma once

#include <memory>
#include <optional>
#include <string>

#include "binding/CommandLineOptions.h"
#include "loader/KestovaLoader.h"
#include "platform/LoaderLock.h"
#include "platform/Pauses.h"

namespace kestova {

class CallWatch;
class EventPump;
class LoaderWorker;
class ListenedPauses;
class PauseListener;
class Pauses;
class TraceLog;
class TracingRobotLibrary;
class TracingUsbPrintBus;
class WorkerRobotLibrary;
class WorkerUsbPrintBus;
namespace sim {
class VirtualLoader;
}

// What both programs reach the loader through, and who owns it: the virtual loader or the
// platform's robot library and USB bus, each traced when asked to.
struct LoaderBinding {
  explicit LoaderBinding(Pauses& real_time);
  ~LoaderBinding();
  LoaderBinding(const LoaderBinding&) = delete;
  LoaderBinding& operator=(const LoaderBinding&) = delete;

  LoaderSeams Seams() const;

  // From now on every call into the library and the bus runs on one worker thread while the
  // window's thread waits in `pump`, which must outlive the bindings or EndWorker. With
  // `watch` (which must outlive them too), a robot-library call that does not answer is told
  // to it, by the bindings' clock, and no call starts once the program ends.
  void RunLoaderCallsOn(EventPump& pump, CallWatch* watch = nullptr);
  // From now on `listener` hears of each pause the loader makes (the progress of a command).
  void TellPausesTo(PauseListener& listener);
  // Joins the worker (after the calls handed to it); the library and the bus are called directly
  // again.
  void EndWorker();
  // Keeps the virtual loader's state in the settings store for the next run (a real loader keeps
  // its own), as the binding's end does when this was not called: the failure's text, with the
  // store's place and reason, or none (also for a real loader).
  std::optional<std::string> KeepVirtualLoader();

  Pauses& pauses;
  // The loader held against other programs (BindLoader with a LoaderHold); first, so that it is
  // let go last, after the virtual loader was kept.
  std::unique_ptr<LoaderLock> hold;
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
  // The direct link: `library` is a NoRobotLibrary that nothing calls.
  bool direct_link = false;
  std::wstring chosen_port;
  bool virtual_loader_kept = false;
};

// Why BindLoader failed.
enum class BindFailure {
  kNone,
  // The robot library could not be loaded (missing file, wrong architecture, missing functions):
  // the direct link is the way on without it.
  kRobotLibrary,
  // Another program holds the loader (LoaderLock): nothing was bound.
  kLoaderHeld,
  // A path the command line named is refused (a device, a FIFO, a folder or a link for the
  // trace): nothing was written, the command line must change.
  kRefused,
  // Anything else (the trace file cannot be written).
  kOther,
};

// How a program holds the loader for the whole of its work: the name others read ("kestova
// status", "Kestova Utilities"), and how long it waits for another holder to let go before it
// says who holds the loader (0: not at all, as a scheduled job).
struct LoaderHold {
  std::wstring who;
  Pauses::Duration wait{0};
};
// How often a program that waits for the loader looks again.
inline constexpr Pauses::Duration kHoldRetryPause{250};

// A binding failure as a program started from a terminal tells it: with the option that goes on
// from there where there is one (--direct-link, when the robot library did not load).
std::string WithTerminalWayOn(const std::string& error, BindFailure failure);

// Binds what `options` name (the virtual loader, or the platform's robot library and USB bus; with
// --direct-link the USB bus of either and no library), traced when asked. `executable` is the path
// of the running program, whose folder is searched for the robot library first (empty: only the
// system's library path). With `hold`, the loader is held against other programs first (the
// virtual loader's lock is named after its model, beside the settings store it lives in; a real
// loader's is the machine's), waiting up to its time; a lock that cannot be made at all is told on
// standard error and the binding goes on without it. Null, with `error` (and `failure`, when
// given) set, when that failed.
std::unique_ptr<LoaderBinding> BindLoader(const CommandLineOptions& options,
                                          const std::string& executable, Pauses& pauses,
                                          std::string* error, BindFailure* failure = nullptr,
                                          const LoaderHold* hold = nullptr);

// The robot library's file as the platform's binding takes it, whether or not this run loads it:
// the one --robot-library names (a bare name in the current folder), else the default file next
// to the executable, else the default bare name for the system's search.
std::wstring RobotLibraryPath(const CommandLineOptions& options, const std::string& executable);

// "cannot write the trace file 'x': No space left on device": the trace at `path` failed for the
// system's `reason`.
std::string TraceFailureText(std::wstring_view path, const std::wstring& reason);

// The line standard error gets for a start-up failure: the application's name, ": ", `error`.
std::string ErrorLine(const std::string& error);

}  // namespace kestova
