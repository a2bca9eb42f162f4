#include "binding/LoaderBinding.h"

#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

#include "binding/BindingTexts.h"
#include "binding/LastTrace.h"
#include "binding/LoaderWorker.h"
#include "binding/TraceLog.h"
#include "binding/TracingRobotLibrary.h"
#include "binding/TracingUsbPrintBus.h"
#include "binding/WorkerRobotLibrary.h"
#include "binding/WorkerUsbPrintBus.h"
#include "loader/NoRobotLibrary.h"
#include "loader/SharedRobotLibrary.h"
#include "platform/DynamicLibrary.h"
#include "platform/HostPath.h"
#include "platform/Pauses.h"
#include "platform/RegistryKey.h"
#include "platform/SafeFile.h"
#include "platform/ShownText.h"
#include "platform/WideText.h"
#include "sim/VirtualLoader.h"
#include "sim/VirtualLoaderMemory.h"
#include "steps/StepTexts.h"
#include "usb/LoaderPort.h"
#include "usb/SystemUsbPrintBus.h"

namespace kestova {
namespace {

// The executable's folder, from the system where it tells (Linux), else from the path given. No
// user-interface library is needed: a library that does not load must be reported without one.
std::filesystem::path ExecutableFolder(const std::string& executable) {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) return self.parent_path();
  if (executable.empty()) return {};
  return std::filesystem::absolute(FsPath(PathFromHost(executable)), error).parent_path();
}

// The library next to the executable first, then whatever the system's library path finds.
std::wstring DefaultRobotLibraryPath(const std::filesystem::path& folder) {
  std::wstring file_name = SharedRobotLibrary::DefaultFileName();
  std::error_code error;
  const std::filesystem::path beside = folder / FsPath(file_name);
  if (!folder.empty() && std::filesystem::exists(beside, error)) return PathFromFs(beside);
  return file_name;
}

// A library named on the command line is the file the user pointed at: one without a folder lies
// in the current folder, never wherever the system's search finds a file of that name first.
std::wstring NamedRobotLibraryPath(const std::string& value) {
  const std::filesystem::path named = FsPath(PathFromHost(value));
  if (named.has_parent_path() || named.has_root_path()) return PathFromFs(named);
  std::error_code error;
  const std::filesystem::path here = std::filesystem::current_path(error);
  return PathFromFs((error ? std::filesystem::path(".") : here) / named);
}

// What a first run without the maker's library needs to hear after the loader's own reason: the
// file, where it was looked for, and the next step.
std::wstring MissingDefaultLibraryAdvice(const std::filesystem::path& folder) {
  const std::wstring file_name = SharedRobotLibrary::DefaultFileName();
  const std::wstring folder_text = folder.empty() ? L"(unknown)" : ShownText(PathFromFs(folder));
  return binding_text::kLibraryLookedFor + file_name + binding_text::kLibraryLookedIn +
         folder_text + binding_text::kLibraryLookedThen + SystemLibraryFolders() +
         binding_text::kLibraryPutItIn + folder_text + binding_text::kLibraryPutItInEnd;
}

void BindVirtualLoader(const CommandLineOptions& options, LoaderBinding* binding) {
  binding->virtual_loader =
      std::make_unique<sim::VirtualLoader>(*options.virtual_model, binding->pauses);
  binding->virtual_loader->faults() = options.virtual_faults;
  // A virtual loader started by a program is the one it left last time, as a real one would be.
  if (!options.virtual_reset) sim::RecallVirtualLoader(*binding->virtual_loader);
  binding->library = &binding->virtual_loader->Library();
  binding->bus = &binding->virtual_loader->Bus();
}

// The direct link binds no robot library, the virtual loader's no more than the platform's: only
// the USB side of either is reached.
void BindNoRobotLibrary(const CommandLineOptions& options, LoaderBinding* binding) {
  binding->platform_library = std::make_unique<NoRobotLibrary>();
  binding->library = binding->platform_library.get();
  if (binding->bus == nullptr) {
    binding->platform_bus = CreateSystemUsbPrintBus();
    binding->bus = binding->platform_bus.get();
  }
  binding->direct_link = true;
  binding->chosen_port = PathFromHost(options.port);
}

bool BindPlatform(const CommandLineOptions& options, const std::string& executable,
                  LoaderBinding* binding, std::string* error) {
  const std::filesystem::path folder = ExecutableFolder(executable);
  const bool by_default = options.robot_library.empty();
  const std::wstring path = RobotLibraryPath(options, executable);
  std::wstring load_error;
  binding->platform_library = SharedRobotLibrary::Load(path, &load_error);
  if (binding->platform_library == nullptr) {
    *error = load_error.empty() ? "cannot load the robot library '" + ShownPath(path) + "'"
                                : ShownPath(load_error);
    // Not next to the program and not loaded by the system's search either (a file found but
    // lacking functions is another matter): the first run without the library.
    if (by_default && path == SharedRobotLibrary::DefaultFileName() &&
        SharedRobotLibrary::DidNotLoad(load_error)) {
      if (!error->ends_with('.')) *error += '.';
      *error += ToUtf8(MissingDefaultLibraryAdvice(folder));
    }
    if (!error->ends_with('.')) *error += '.';
    return false;
  }
  binding->platform_bus = CreateSystemUsbPrintBus();
  binding->library = binding->platform_library.get();
  binding->bus = binding->platform_bus.get();
  return true;
}

// The trace goes through the same wrappers whatever is bound, so that a trace of the virtual
// loader and one of a real loader read alike and can be compared line by line.
bool TraceBindings(const CommandLineOptions& options, LoaderBinding* binding, std::string* error,
                   BindFailure* failure) {
  if (options.trace_file.empty()) return true;
  const std::wstring path = PathFromHost(options.trace_file);
  // A device, a FIFO, a folder or a link named for the trace is a mistake of the command line.
  if (const std::wstring refusal = OutputRefusal(path); !refusal.empty()) {
    *error = "--trace: " + ToUtf8(refusal);
    *failure = BindFailure::kRefused;
    return false;
  }
  binding->trace = std::make_unique<TraceLog>(path, binding->pauses);
  if (!binding->trace->IsOpen()) {
    const std::wstring& reason = binding->trace->OpenReason();
    // Refused only now: something took the path's place meanwhile.
    *failure = reason.empty() ? BindFailure::kRefused : BindFailure::kOther;
    *error = reason.empty() ? "--trace: " + ToUtf8(binding->trace->OpenError())
                            : TraceFailureText(path, reason);
    return false;
  }
  // The trace is written all the same; the report then goes without it, which is said once.
  std::wstring not_kept;
  if (options.remember_trace && !RememberLastTrace(path, &not_kept)) {
    TellRegistryNotice(binding_text::kTracePlaceNotKept + not_kept);
  }
  binding->traced_library =
      std::make_unique<TracingRobotLibrary>(*binding->library, *binding->trace);
  binding->traced_bus = std::make_unique<TracingUsbPrintBus>(*binding->bus, *binding->trace);
  binding->library = binding->traced_library.get();
  binding->bus = binding->traced_bus.get();
  return true;
}

// What the settings store does of its own accord (a damaged file moved aside, a store kept
// locked) is told once, as it happens: on standard error, and in the trace when one is written.
void TellRegistryNotices() {
  SetRegistryNoticeHandler([](const std::wstring& text) {
    const std::string line = ToUtf8(text);
    std::cerr << ErrorLine(line) << std::endl;
    TraceLog::LineInEveryTrace(line);
  });
}

// The lock's place: a virtual loader lives in the settings store, a real one is the machine's.
std::wstring HoldPlace(const CommandLineOptions& options) {
  if (!options.virtual_model) return LoaderLock::MachinePlace();
  const std::string_view key = options.virtual_model->virtual_key;
  return LoaderLock::SettingsStorePlace(L"virtual-" + std::wstring(key.begin(), key.end()));
}

// The longest each scheduled job may run: its systemd unit's start time-out and its Windows
// task's time limit, the larger of the two (resources/systemd, resources/windows-tasks).
struct JobLimit {
  const wchar_t* work;
  std::chrono::seconds limit;
};
constexpr JobLimit kJobLimits[] = {
    {L"kestova status", std::chrono::minutes(1)},
    {L"kestova offsets save", std::chrono::minutes(10)},
    {L"kestova clean", std::chrono::minutes(30)},
};
constexpr std::chrono::seconds kLongestJob = std::chrono::minutes(30);

// The error a held loader fails the binding with: the holder as it named itself, the user the
// system names, and how long it has held the loader when that is past what its work takes.
std::string HeldText(const LoaderHolder& held) {
  std::wstring text = held.holder.empty() ? std::wstring(binding_text::kLoaderHeldUnknown)
                                          : binding_text::kLoaderHeldBy + held.holder;
  if (!held.user.empty()) text += binding_text::kHolderUser + held.user;
  text += L'.';
  if (held.overdue && held.held_for) {
    text += binding_text::kHeldFor + DurationText(*held.held_for) + binding_text::kHeldOverdue;
  }
  return ToUtf8(text);
}

LoaderHolder DescribeHolder(const LoaderLock::Attempt& attempt) {
  LoaderHolder held;
  held.holder = attempt.holder;
  held.user = attempt.holder_user;
  held.other_user = attempt.held_by_other_user;
  held.held_for = attempt.held_for;
  const std::optional<std::chrono::seconds> limit = HolderLimit(attempt.holder);
  held.overdue = held.other_user && limit && held.held_for && *held.held_for > *limit;
  return held;
}

// Takes the loader's lock for `binding`, waiting up to the hold's time for another holder; false,
// with the text that names the holder, when it is still held then, or when the lock cannot be
// made safely and the hold does not go on without it.
bool HoldLoader(const CommandLineOptions& options, const LoaderHold& hold, LoaderBinding* binding,
                std::string* error, BindFailure* failure, LoaderHolder* holder) {
  const std::wstring place = HoldPlace(options);
  const Pauses::Duration start = binding->pauses.Now();
  for (;;) {
    LoaderLock::Attempt attempt = LoaderLock::TryTake(place, hold.who);
    if (attempt.lock != nullptr) {
      binding->hold = std::move(attempt.lock);
      return true;
    }
    if (!attempt.held_by_other) {
      // The operator was asked, and said to go on.
      if (hold.go_on_unheld) return true;
      *error = ToUtf8(binding_text::kLockUnsafe + attempt.error + binding_text::kLockUnsafeEnd);
      *failure = BindFailure::kLockUnsafe;
      return false;
    }
    if (binding->pauses.Now() - start >= hold.wait) {
      const LoaderHolder held = DescribeHolder(attempt);
      *error = HeldText(held);
      *failure = BindFailure::kLoaderHeld;
      if (holder != nullptr) *holder = held;
      return false;
    }
    binding->pauses.Pause(kHoldRetryPause);
  }
}

}  // namespace

LoaderBinding::LoaderBinding(Pauses& real_time) : pauses(real_time) {}

LoaderBinding::~LoaderBinding() {
  EndWorker();
  if (!virtual_loader_kept) KeepVirtualLoader();
}

std::optional<std::string> LoaderBinding::KeepVirtualLoader() {
  if (virtual_loader == nullptr) return std::nullopt;
  virtual_loader_kept = true;
  std::wstring failure;
  if (sim::KeepVirtualLoader(*virtual_loader, &failure)) return std::nullopt;
  return ToUtf8(binding_text::kVirtualLoaderNotKept + failure);
}

void LoaderBinding::RunLoaderCallsOn(EventPump& pump, CallWatch* watch) {
  if (worker != nullptr) return;
  worker = std::make_unique<LoaderWorker>(pump, &pauses, watch);
  worker_library = std::make_unique<WorkerRobotLibrary>(*library, *worker);
  worker_bus = std::make_unique<WorkerUsbPrintBus>(*bus, *worker);
  library = worker_library.get();
  bus = worker_bus.get();
}

void LoaderBinding::TellPausesTo(PauseListener& listener) {
  if (listened_pauses == nullptr) listened_pauses = std::make_unique<ListenedPauses>(pauses);
  listened_pauses->SetListener(&listener);
}

void LoaderBinding::EndWorker() {
  if (worker == nullptr) return;
  library = &worker_library->Inner();
  bus = &worker_bus->Inner();
  worker_bus.reset();
  worker_library.reset();
  worker.reset();
}

LoaderSeams LoaderBinding::Seams() const {
  LoaderSeams seams;
  seams.library = library;
  seams.pauses = listened_pauses != nullptr ? static_cast<Pauses*>(listened_pauses.get()) : &pauses;
  seams.bus = bus;
  seams.ports = &LoaderPortList::Instance();
  seams.direct_link = direct_link;
  seams.chosen_port = chosen_port;
  return seams;
}

std::wstring RobotLibraryPath(const CommandLineOptions& options, const std::string& executable) {
  if (!options.robot_library.empty()) return NamedRobotLibraryPath(options.robot_library);
  return DefaultRobotLibraryPath(ExecutableFolder(executable));
}

std::string WithTerminalWayOn(const std::string& error, BindFailure failure) {
  if (failure != BindFailure::kRobotLibrary) return error;
  return error + ToUtf8(binding_text::kDirectLinkHint);
}

std::unique_ptr<LoaderBinding> BindLoader(const CommandLineOptions& options,
                                          const std::string& executable, Pauses& pauses,
                                          std::string* error, BindFailure* failure,
                                          const LoaderHold* hold, LoaderHolder* holder) {
  BindFailure ignored = BindFailure::kNone;
  if (failure == nullptr) failure = &ignored;
  *failure = BindFailure::kNone;
  TellRegistryNotices();
  auto binding = std::make_unique<LoaderBinding>(pauses);
  // Before the robot library is loaded and before a virtual loader recalls its state.
  if (hold != nullptr && !HoldLoader(options, *hold, binding.get(), error, failure, holder)) {
    return nullptr;
  }
  if (options.virtual_model) BindVirtualLoader(options, binding.get());
  if (options.direct_link) {
    BindNoRobotLibrary(options, binding.get());
  } else if (!options.virtual_model && !BindPlatform(options, executable, binding.get(), error)) {
    *failure = BindFailure::kRobotLibrary;
    return nullptr;
  }
  if (!TraceBindings(options, binding.get(), error, failure)) return nullptr;
  return binding;
}

std::optional<std::chrono::seconds> HolderLimit(std::wstring_view holder) {
  for (const JobLimit& job : kJobLimits) {
    const std::wstring_view work = job.work;
    if (holder.starts_with(work) && (holder.size() == work.size() || holder[work.size()] == L' ')) {
      return job.limit;
    }
  }
  // The windowed program, a technician's session: as long as it must.
  if (holder.starts_with(step_text::kAppName)) return std::nullopt;
  // Any other command, and a text that names no work of ours at all.
  return kLongestJob;
}

std::wstring DurationText(std::chrono::seconds duration) {
  const auto hours = std::chrono::duration_cast<std::chrono::hours>(duration);
  const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(duration - hours);
  if (hours.count() > 0) {
    return std::to_wstring(hours.count()) + L" h " + std::to_wstring(minutes.count()) + L" min";
  }
  if (minutes.count() > 0) return std::to_wstring(minutes.count()) + L" min";
  return std::to_wstring(duration.count()) + L" s";
}

std::string TraceFailureText(std::wstring_view path, const std::wstring& reason) {
  std::string text = "cannot write the trace file '" + ShownPath(path) + "'";
  if (!reason.empty()) text += ": " + ToUtf8(reason);
  return text;
}

std::string ErrorLine(const std::string& error) {
  return ToUtf8(step_text::kAppName) + ": " + error;
}

}  // namespace kestova
