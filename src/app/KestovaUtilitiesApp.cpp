#include "app/KestovaUtilitiesApp.h"

#include <QApplication>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "app/AppIcon.h"
#include "app/AppTexts.h"
#include "app/CommandLine.h"
#include "app/MainDialog.h"
#include "app/QtPauses.h"
#include "app/QtPrompter.h"
#include "app/TraceLog.h"
#include "app/TracingRobotLibrary.h"
#include "app/TracingUsbPrintBus.h"
#include "loader/SharedRobotLibrary.h"
#include "platform/WideText.h"
#include "sim/VirtualLoader.h"
#include "usb/LoaderPort.h"
#include "usb/SystemUsbPrintBus.h"

#ifndef KESTOVA_VERSION
#define KESTOVA_VERSION "0.0.0"
#endif

namespace kestova {
namespace {

constexpr int kExitBadOption = 2;
constexpr int kExitNoBinding = 1;

// What the main window reaches the world through, and who owns it.
struct Bindings {
  std::unique_ptr<Pauses> pauses;
  std::unique_ptr<sim::VirtualLoader> virtual_loader;
  std::unique_ptr<RobotLibrary> platform_library;
  std::unique_ptr<UsbPrintBus> platform_bus;
  std::unique_ptr<TraceLog> trace;
  std::unique_ptr<TracingRobotLibrary> traced_library;
  std::unique_ptr<TracingUsbPrintBus> traced_bus;
  RobotLibrary* library = nullptr;
  UsbPrintBus* bus = nullptr;
};

void PrintError(const std::string& line) {
  std::cerr << ToUtf8(app_text::kAppName) << ": " << line << std::endl;
}

// The executable's folder, without the user-interface library: the window system must not be
// needed to report a library that does not load.
std::filesystem::path ExecutableFolder(const char* argv0) {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) return self.parent_path();
  if (argv0 == nullptr) return {};
  return std::filesystem::absolute(std::filesystem::path(argv0), error).parent_path();
}

// The library next to the executable first, then whatever the system's library path finds.
std::wstring DefaultRobotLibraryPath(const char* argv0) {
  const std::wstring file_name = SharedRobotLibrary::DefaultFileName();
  const std::filesystem::path folder = ExecutableFolder(argv0);
  std::error_code error;
  if (!folder.empty() && std::filesystem::exists(folder / file_name, error)) {
    return (folder / file_name).wstring();
  }
  return file_name;
}

bool BindVirtualLoader(const CommandLineOptions& options, Bindings* bindings, std::string* error) {
  const sim::LoaderModel model = *options.virtual_model == CommandLineOptions::VirtualModel::kSe3
                                     ? sim::LoaderModel::kSe3
                                     : sim::LoaderModel::k4200;
  bindings->virtual_loader = std::make_unique<sim::VirtualLoader>(model, *bindings->pauses);
  if (!options.trace_file.empty() &&
      !bindings->virtual_loader->StartTraceFile(std::filesystem::u8path(options.trace_file))) {
    *error = "cannot write the trace file '" + options.trace_file + "'";
    return false;
  }
  bindings->library = &bindings->virtual_loader->Library();
  bindings->bus = &bindings->virtual_loader->Bus();
  return true;
}

bool BindPlatform(const CommandLineOptions& options, const char* argv0, Bindings* bindings,
                  std::string* error) {
  const std::wstring path = options.robot_library.empty() ? DefaultRobotLibraryPath(argv0)
                                                          : FromUtf8(options.robot_library);
  std::wstring load_error;
  bindings->platform_library = SharedRobotLibrary::Load(path, &load_error);
  if (bindings->platform_library == nullptr) {
    *error = load_error.empty() ? "cannot load the robot library '" + ToUtf8(path) + "'"
                                : ToUtf8(load_error);
    return false;
  }
  bindings->platform_bus = CreateSystemUsbPrintBus();
  bindings->library = bindings->platform_library.get();
  bindings->bus = bindings->platform_bus.get();
  if (options.trace_file.empty()) return true;
  bindings->trace =
      std::make_unique<TraceLog>(std::filesystem::u8path(options.trace_file), *bindings->pauses);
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

}  // namespace

int KestovaUtilitiesApp::Run(int argc, char** argv) {
  const std::string program = argc > 0 ? std::filesystem::path(argv[0]).filename().string()
                                       : std::string("kestova-utilities");
  const CommandLineResult parsed =
      ParseCommandLine(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
  if (!parsed.options) {
    PrintError(parsed.error);
    return kExitBadOption;
  }
  const CommandLineOptions& options = *parsed.options;
  if (options.action == CommandLineOptions::Action::kHelp) {
    std::cout << UsageText(program);
    return 0;
  }
  if (options.action == CommandLineOptions::Action::kVersion) {
    std::cout << ToUtf8(app_text::kAppName) << ' ' << KESTOVA_VERSION << '\n';
    return 0;
  }

  Bindings bindings;
  bindings.pauses = std::make_unique<QtPauses>();
  std::string error;
  const bool bound = options.virtual_model
                         ? BindVirtualLoader(options, &bindings, &error)
                         : BindPlatform(options, argc > 0 ? argv[0] : nullptr, &bindings, &error);
  if (!bound) {
    PrintError(error);
    return kExitNoBinding;
  }

  QApplication application(argc, argv);
  QApplication::setApplicationName(QString::fromWCharArray(app_text::kAppName));
  QApplication::setApplicationVersion(QStringLiteral(KESTOVA_VERSION));
  QApplication::setWindowIcon(AppIcon());

  QtPrompter prompter;
  LoaderSeams seams;
  seams.library = bindings.library;
  seams.pauses = bindings.pauses.get();
  seams.bus = bindings.bus;
  seams.ports = &LoaderPortList::Instance();
  {
    MainDialog window(seams, prompter);
    // The window's result is not used: the program ends when the window does.
    if (window.Initialize()) window.exec();
  }
  return 0;
}

}  // namespace kestova
