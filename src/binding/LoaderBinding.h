#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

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
  // The loader's lock cannot be made safely: nothing was bound. A program with an operator asks
  // whether to go on without it (LoaderHold::go_on_unheld), a job does not run.
  kLockUnsafe,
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
  // A lock that cannot be made safely is gone on without, rather than failing the binding with
  // kLockUnsafe: the operator was asked and said so.
  bool go_on_unheld = false;
};

// Who holds the loader, as a program that found it held tells it: the holder's own text, the
// user the system names for it, how long it has held the loader, and whether that is another
// user's program past the longest its work takes (HolderLimit).
struct LoaderHolder {
  std::wstring holder;
  std::wstring user;
  bool other_user = false;
  std::optional<std::chrono::seconds> held_for;
  bool overdue = false;
};

// The longest the work a holder's text names may hold the loader: the scheduled jobs' commands
// their units' and tasks' time-outs (status, offsets save, clean), any other command of the
// console program the longest of those (a job may run any), the windowed program none (a
// technician's session lasts as long as it must).
std::optional<std::chrono::seconds> HolderLimit(std::wstring_view holder);

// "45 s", "12 min", "2 h 5 min".
std::wstring DurationText(std::chrono::seconds duration);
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
// loader's is the machine's), waiting up to its time; a lock that cannot be made safely fails the
// binding (kLockUnsafe), or with the hold's go_on_unheld is gone on without. Null, with `error`
// (and `failure`, when given) set, when that failed. With `holder`, a loader held by another
// program is described there too (kLoaderHeld).
std::unique_ptr<LoaderBinding> BindLoader(const CommandLineOptions& options,
                                          const std::string& executable, Pauses& pauses,
                                          std::string* error, BindFailure* failure = nullptr,
                                          const LoaderHold* hold = nullptr,
                                          LoaderHolder* holder = nullptr);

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
