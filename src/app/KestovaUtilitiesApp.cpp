#include "app/KestovaUtilitiesApp.h"

#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "app/AppTexts.h"
#include "app/CommandLine.h"
#include "app/MainDialog.h"
#include "app/TraceLog.h"
#include "app/TracingRobotLibrary.h"
#include "app/TracingUsbPrintBus.h"
#include "app/WorkerRobotLibrary.h"
#include "app/WorkerUsbPrintBus.h"
#include "loader/SharedRobotLibrary.h"
#include "platform/DynamicLibrary.h"
#include "platform/Pauses.h"
#include "platform/RegistryKey.h"
#include "platform/WideText.h"
#include "sim/FaultSwitches.h"
#include "sim/VirtualLoader.h"
#include "ui/Prompter.h"
#include "ui/View.h"
#include "ui/WayOut.h"
#include "usb/LoaderPort.h"
#include "usb/SystemUsbPrintBus.h"

#ifndef KESTOVA_VERSION
#define KESTOVA_VERSION "0.0.0"
#endif

namespace kestova {
namespace {

// The executable's folder, from the system where it tells (Linux), else from the path given. No
// user-interface library is needed: a library that does not load must be reported without one.
std::filesystem::path ExecutableFolder(const std::string& executable) {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) return self.parent_path();
  if (executable.empty()) return {};
  return std::filesystem::absolute(std::filesystem::u8path(executable), error).parent_path();
}

// The library next to the executable first, then whatever the system's library path finds.
std::wstring DefaultRobotLibraryPath(const std::filesystem::path& folder) {
  std::wstring file_name = SharedRobotLibrary::DefaultFileName();
  std::error_code error;
  if (!folder.empty() && std::filesystem::exists(folder / file_name, error)) {
    return (folder / file_name).wstring();
  }
  return file_name;
}

// A library named on the command line is the file the user pointed at: one without a folder lies
// in the current folder, never wherever the system's search finds a file of that name first.
std::wstring NamedRobotLibraryPath(const std::string& value) {
  const std::filesystem::path named = std::filesystem::u8path(value);
  if (named.has_parent_path() || named.has_root_path()) return named.wstring();
  std::error_code error;
  const std::filesystem::path here = std::filesystem::current_path(error);
  return ((error ? std::filesystem::path(".") : here) / named).wstring();
}

// What a first run without the maker's library needs to hear after the loader's own reason: the
// file, where it was looked for, and the next step.
std::wstring MissingDefaultLibraryAdvice(const std::filesystem::path& folder) {
  const std::wstring file_name = SharedRobotLibrary::DefaultFileName();
  const std::wstring folder_text = folder.empty() ? L"(unknown)" : folder.wstring();
  return app_text::kLibraryLookedFor + file_name + app_text::kLibraryLookedIn + folder_text +
         app_text::kLibraryLookedThen + SystemLibraryFolders() + app_text::kLibraryPutItIn +
         folder_text + app_text::kLibraryOrName;
}

void BindVirtualLoader(const CommandLineOptions& options, Bindings* bindings) {
  const sim::LoaderModel model = *options.virtual_model == CommandLineOptions::VirtualModel::kSe3
                                     ? sim::LoaderModel::kSe3
                                     : sim::LoaderModel::k4200;
  bindings->virtual_loader = std::make_unique<sim::VirtualLoader>(model, bindings->pauses);
  bindings->virtual_loader->faults() = options.virtual_faults;
  bindings->library = &bindings->virtual_loader->Library();
  bindings->bus = &bindings->virtual_loader->Bus();
}

bool BindPlatform(const CommandLineOptions& options, const std::string& executable,
                  Bindings* bindings, std::string* error) {
  const std::filesystem::path folder = ExecutableFolder(executable);
  const bool by_default = options.robot_library.empty();
  const std::wstring path =
      by_default ? DefaultRobotLibraryPath(folder) : NamedRobotLibraryPath(options.robot_library);
  std::wstring load_error;
  bindings->platform_library = SharedRobotLibrary::Load(path, &load_error);
  if (bindings->platform_library == nullptr) {
    *error = load_error.empty() ? "cannot load the robot library '" + ToUtf8(path) + "'"
                                : ToUtf8(load_error);
    // Not next to the program and not loaded by the system's search either (a file found but
    // lacking functions is another matter): the first run without the library.
    if (by_default && path == SharedRobotLibrary::DefaultFileName() &&
        SharedRobotLibrary::DidNotLoad(load_error)) {
      if (!error->ends_with('.')) *error += '.';
      *error += ToUtf8(MissingDefaultLibraryAdvice(folder));
    }
    return false;
  }
  bindings->platform_bus = CreateSystemUsbPrintBus();
  bindings->library = bindings->platform_library.get();
  bindings->bus = bindings->platform_bus.get();
  return true;
}

// The trace goes through the same wrappers whatever is bound, so that a trace of the virtual
// loader and one of a real loader read alike and can be compared line by line.
bool TraceBindings(const CommandLineOptions& options, Bindings* bindings, std::string* error) {
  if (options.trace_file.empty()) return true;
  bindings->trace =
      std::make_unique<TraceLog>(std::filesystem::u8path(options.trace_file), bindings->pauses);
  if (!bindings->trace->IsOpen()) {
    *error = "cannot write the trace file '" + options.trace_file + "'";
    return false;
  }
  bindings->traced_library =
      std::make_unique<TracingRobotLibrary>(*bindings->library, *bindings->trace);
  bindings->traced_bus = std::make_unique<TracingUsbPrintBus>(*bindings->bus, *bindings->trace);
  bindings->library = bindings->traced_library.get();
  bindings->bus = bindings->traced_bus.get();
  return true;
}

// What the settings store does of its own accord (a damaged file moved aside, a store kept
// locked) is told once, as it happens: on standard error, and in the trace when one is written.
void TellRegistryNotices() {
  SetRegistryNoticeHandler([](const std::wstring& text) {
    const std::string line = ToUtf8(text);
    std::cerr << KestovaUtilitiesApp::ErrorLine(line) << std::endl;
    TraceLog::LineInEveryTrace(line);
  });
}

}  // namespace

Bindings::Bindings(Pauses& real_time) : pauses(real_time) {}

Bindings::~Bindings() { EndWorker(); }

void Bindings::RunLoaderCallsOn(EventPump& pump, WayOut* way_out) {
  if (worker != nullptr) return;
  worker = std::make_unique<LoaderWorker>(pump, &pauses, way_out);
  worker_library = std::make_unique<WorkerRobotLibrary>(*library, *worker);
  worker_bus = std::make_unique<WorkerUsbPrintBus>(*bus, *worker);
  library = worker_library.get();
  bus = worker_bus.get();
}

void Bindings::TellPausesTo(PauseListener& listener) {
  if (listened_pauses == nullptr) listened_pauses = std::make_unique<ListenedPauses>(pauses);
  listened_pauses->SetListener(&listener);
}

void Bindings::EndWorker() {
  if (worker == nullptr) return;
  library = &worker_library->Inner();
  bus = &worker_bus->Inner();
  worker_bus.reset();
  worker_library.reset();
  worker.reset();
}

LoaderSeams Bindings::Seams() const {
  LoaderSeams seams;
  seams.library = library;
  seams.pauses = listened_pauses != nullptr ? static_cast<Pauses*>(listened_pauses.get()) : &pauses;
  seams.bus = bus;
  seams.ports = &LoaderPortList::Instance();
  return seams;
}

StartUpResult KestovaUtilitiesApp::StartUp(const std::vector<std::string>& arguments,
                                           const std::string& program,
                                           const std::string& executable, Pauses& pauses) {
  StartUpResult result;
  const CommandLineResult parsed = ParseCommandLine(arguments);
  if (!parsed.options) {
    result.exit_code = StartUpResult::kExitBadOption;
    result.error = parsed.error;
    return result;
  }
  const CommandLineOptions& options = *parsed.options;
  if (options.action == CommandLineOptions::Action::kHelp) {
    result.output = UsageText(program);
    return result;
  }
  if (options.action == CommandLineOptions::Action::kListFaults) {
    result.output = sim::FaultList();
    return result;
  }
  if (options.action == CommandLineOptions::Action::kVersion) {
    result.output = ToUtf8(app_text::kAppName) + ' ' + KESTOVA_VERSION + '\n';
    return result;
  }
  std::string error;
  result.bindings = Bind(options, executable, pauses, &error);
  if (result.bindings == nullptr) {
    result.exit_code = StartUpResult::kExitNoBinding;
    result.error = error;
  }
  return result;
}

std::unique_ptr<Bindings> KestovaUtilitiesApp::Bind(const CommandLineOptions& options,
                                                    const std::string& executable, Pauses& pauses,
                                                    std::string* error) {
  TellRegistryNotices();
  auto bindings = std::make_unique<Bindings>(pauses);
  bool bound = true;
  if (options.virtual_model) {
    BindVirtualLoader(options, bindings.get());
  } else {
    bound = BindPlatform(options, executable, bindings.get(), error);
  }
  if (!bound || !TraceBindings(options, bindings.get(), error)) return nullptr;
  return bindings;
}

std::string KestovaUtilitiesApp::ErrorLine(const std::string& error) {
  return ToUtf8(app_text::kAppName) + ": " + error;
}

void KestovaUtilitiesApp::RunMainWindow(const LoaderSeams& seams, Prompter& prompter,
                                        const std::function<void(WindowLogic&)>& run_top_level) {
  {
    MainDialog window(seams, prompter);
    try {
      if (window.Initialize()) run_top_level(window);
    } catch (const ProgramEnding&) {
      // The command that ran stopped before its next loader call and its windows have gone.
      window.DestroyLibrary();
    }
  }
  // The port list outlives the bus whose handles its entries hold (the program's bindings go
  // first); with the window gone nothing uses an entry any more, so they close now, through a bus
  // that still exists.
  if (seams.ports != nullptr) seams.ports->Clear();
}

}  // namespace kestova
