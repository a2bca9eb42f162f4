#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "binding/CommandLineOptions.h"
#include "cli/CliParser.h"
#include "cli/KestovaCli.h"
#include "dialogs/CalibratePositionsDialog.h"
#include "dialogs/DriveConfigDialog.h"
#include "dialogs/MainDialog.h"
#include "fixtures/CalibrationDialogIds.h"
#include "fixtures/FakePrompter.h"
#include "fixtures/FakeView.h"
#include "fixtures/FirmwareFile.h"
#include "fixtures/HangClockPump.h"
#include "fixtures/HelpLayout.h"
#include "fixtures/IsolatedRegistry.h"
#include "fixtures/MainWindowIds.h"
#include "fixtures/SessionRigs.h"
#include "fixtures/TempDirectory.h"
#include "fixtures/TwoLoaderBus.h"
#include "fixtures/WindowRigs.h"
#include "loader/KestovaLoader.h"
#include "platform/ConsoleInterrupts.h"
#include "platform/WideText.h"
#include "platform/WindowsError.h"
#include "sim/VirtualLoader.h"
#include "usb/LoaderPort.h"

#ifndef _WIN32
#include <sys/resource.h>
#endif

namespace kestova::testing {
namespace {

using Json = nlohmann::ordered_json;

constexpr const LoaderModel* kModels[] = {&k4200Model, &kSe3Model};

const char* NameOf(const LoaderModel* model) { return model == &kSe3Model ? "se3" : "4200"; }

// What reached the loader, without the times: frames, firmware, library calls, and (where the
// console program reads nothing more than the window) the status packets.
std::vector<std::string> Traffic(const sim::VirtualLoader& loader, bool with_packets) {
  std::vector<std::string> traffic;
  for (const sim::TraceEntry& entry : loader.Trace()) {
    if (entry.kind == sim::TraceEntry::Kind::kEvent) continue;
    if (entry.kind == sim::TraceEntry::Kind::kPacket && !with_packets) continue;
    std::string line = std::to_string(static_cast<int>(entry.kind)) + ' ' + entry.text;
    for (std::uint8_t byte : entry.bytes) line += ' ' + std::to_string(byte);
    traffic.push_back(line);
  }
  return traffic;
}

// What the system says of a path in a folder that is not there.
std::string MissingFolderReason() {
#ifdef _WIN32
  return ToUtf8(WindowsErrorText(win_error::kPathNotFound));
#else
  return std::generic_category().message(ENOENT);
#endif
}

// A file of the test's own in a folder of its own, gone with the object.
class TemporaryFile {
 public:
  explicit TemporaryFile(const std::string& name) : path_(folder_.path() / name) {}
  std::string path() const { return path_.string(); }
  void Write(const std::string& text) const { std::ofstream(path_, std::ios::binary) << text; }
  std::string Read() const {
    std::ifstream file(path_, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
  }

 private:
  testing_support::TempDirectory folder_;
  std::filesystem::path path_;
};

// The loader's bus with a hand in it: one read spoiled (its last byte, the packet's end mark,
// flipped), or a stop requested once a number of offsets have been written.
class MeddlingBus final : public UsbPrintBus {
 public:
  explicit MeddlingBus(UsbPrintBus& inner) : inner_(inner) {}

  std::vector<std::wstring> DeviceInterfacePaths() override {
    return inner_.DeviceInterfacePaths();
  }
  std::optional<std::uint32_t> PortNumber(const std::wstring& path) override {
    return inner_.PortNumber(path);
  }
  UsbOpenResult Open(const std::wstring& path, bool overlapped) override {
    return inner_.Open(path, overlapped);
  }
  WindowsErrorCode Write(UsbHandle handle, const std::uint8_t* data, std::uint32_t length,
                         std::uint32_t* bytes_written, std::uint32_t timeout_ms) override {
    constexpr std::uint8_t kSetParameter = 0;
    if (length == 8 && data[2] == kSetParameter && ++offsets_written == stop_after_offsets) {
      stop.Request();
    }
    if (length == 8 && refused_opcode != 0 && data[2] == refused_opcode) {
      *bytes_written = 0;
      spoiled_left = spoil_after_refusal;
      return kRefusedWrite;
    }
    const WindowsErrorCode result = inner_.Write(handle, data, length, bytes_written, timeout_ms);
    if (length == 8 && data[2] == kSetParameter && offsets_written == unplug_after_offsets &&
        unplugged != nullptr) {
      *unplugged = true;  // the loader leaves right after it took the offset
    }
    return result;
  }
  WindowsErrorCode Read(UsbHandle handle, std::uint8_t* buffer, std::uint32_t length,
                        std::uint32_t* bytes_read, std::uint32_t timeout_ms) override {
    const WindowsErrorCode result = inner_.Read(handle, buffer, length, bytes_read, timeout_ms);
    const bool spoil = ++reads == spoil_read || (spoiled_left > 0 && timeout_ms >= 100);
    if (spoil && result == 0 && *bytes_read > 0) {
      buffer[*bytes_read - 1] ^= 0xFF;
      if (spoiled_left > 0) --spoiled_left;
    }
    return result;
  }
  bool Close(UsbHandle handle) override { return inner_.Close(handle); }

  int reads = 0;
  int spoil_read = 0;  // counted from 1; 0 spoils none
  int offsets_written = 0;
  int stop_after_offsets = 0;
  int unplug_after_offsets = 0;
  bool* unplugged = nullptr;        // the loader's unplugged fault
  std::uint8_t refused_opcode = 0;  // frames with this opcode fail to go out; 0 refuses none
  int spoil_after_refusal = 0;      // so many packets read after a refused frame are damaged
  int spoiled_left = 0;
  static constexpr WindowsErrorCode kRefusedWrite = 31;  // a device that does not function
  StopFlag stop;

 private:
  UsbPrintBus& inner_;
};

// The document of a failed run: the command's format, the failure's text and the exit status.
Json FailureDocument(const char* format, const std::string& error, int exit_status,
                     int version = 1) {
  return Json{{"format", format}, {"version", version}, {"error", error}, {"exit", exit_status}};
}

// The offsets as the console program reports them, by key.
std::map<std::string, int> OffsetsOf(const Json& document) {
  std::map<std::string, int> offsets;
  for (const auto& [key, value] : document.at("offsets").items()) offsets[key] = value.get<int>();
  return offsets;
}

// Sets every offset of the loader away from its factory value, as a technician would have.
void Recalibrate(sim::VirtualLoader& loader) {
  for (std::uint8_t number : {1, 2, 3, 6, 9, 10, 12, 13, 16}) {
    if (loader.Parameter(number)) {
      loader.state().parameters[number] = static_cast<std::uint8_t>(*loader.Parameter(number) + 2);
    }
  }
}

TEST(KestovaCliTest, HelpVersionAndUsageErrors) {
  CliRig rig(k4200Model);
  EXPECT_EQ(rig.Run({"--help"}), 0);
  const std::string help = rig.out.str();
  for (const char* text : {"identify", "offsets", "align", "clean", "calibrate-height", "firmware",
                           "drives", "--virtual-loader", "--robot-library", "--trace", "--json",
                           "--yes", "-h,--help", "--version", "Exit status"}) {
    EXPECT_NE(help.find(text), std::string::npos) << text;
  }
  EXPECT_EQ(KestovaCli::HelpText(), help);
  EXPECT_TRUE(rig.err.str().empty());
  // The manual page is named where there is one.
  EXPECT_EQ(help.find("kestova(1)") != std::string::npos, kThisHost == ProgramHost::kPosix);
  // Every entry within its columns, in the program's help and in that of each kind of command:
  // options with values and constraints, positionals, a list of them.
  const std::vector<std::string> helps[] = {{"--help"},
                                            {"status", "--help"},
                                            {"offsets", "save", "--help"},
                                            {"drives", "assign", "--help"}};
  for (const auto& arguments : helps) {
    EXPECT_EQ(rig.Run(arguments), 0);
    EXPECT_EQ(HelpLinesOutOfColumn(rig.out.str()), std::vector<std::string>{}) << rig.out.str();
  }

  for (const char* version : {"--version", "-V"}) {
    EXPECT_EQ(rig.Run({version}), 0);
    EXPECT_EQ(rig.out.str(), "kestova 1.0.0\n");
  }

  const std::vector<std::string> bad[] = {
      {},
      {"offsets"},
      {"frobnicate"},
      {"offsets", "save"},
      {"--virtual-loader", "4300", "identify"},
      {"--virtual-loader", "4200", "--robot-library", "x.so", "identify"},
      {"drives", "assign"},
      {"--direct-link", "--robot-library", "x.so", "identify"},
      {"--port", "/dev/usb/lp0", "identify"},
  };
  for (const auto& arguments : bad) {
    SCOPED_TRACE(::testing::PrintToString(arguments));
    EXPECT_EQ(rig.Run(arguments), 2);
    EXPECT_TRUE(rig.out.str().empty());
    EXPECT_EQ(rig.err.str().rfind("kestova: ", 0), 0u);
    EXPECT_NE(rig.err.str().find("Run 'kestova help"), std::string::npos);
  }
  // The metrics and a JSON document cannot share standard output: the script that asked for
  // JSON gets the usage error as its one document, and no metrics.
  EXPECT_EQ(rig.Run({"--json", "status", "--prometheus"}), 2);
  EXPECT_EQ(rig.Document(), FailureDocument("kestova-status",
                                            "--prometheus excludes --json: the metrics are "
                                            "Prometheus' text format, one document of its own",
                                            2));
  EXPECT_TRUE(rig.loader.Trace().empty());  // nothing reached the loader
}

// Every command's words, as the parser's tree has them: {"offsets", "save"}.
void CommandPaths(const CommandSpec& command, std::vector<std::string> path,
                  std::vector<std::vector<std::string>>* paths) {
  for (const CommandSpec& sub : command.commands) {
    std::vector<std::string> below = path;
    below.push_back(sub.name);
    paths->push_back(below);
    CommandPaths(sub, below, paths);
  }
}

// help COMMAND is COMMAND --help, and the help of every command lists the options of the program,
// which every command takes; nothing reaches the loader.
TEST(KestovaCliTest, TheHelpOfEveryCommandHasTheProgramsOptions) {
  CliRig rig(k4200Model);
  std::vector<std::vector<std::string>> paths;
  CommandPaths(ProgramCommandTree(), {}, &paths);
  ASSERT_GE(paths.size(), 15u);
  for (const std::vector<std::string>& path : paths) {
    SCOPED_TRACE(::testing::PrintToString(path));
    std::vector<std::string> asked = path;
    asked.push_back("--help");
    ASSERT_EQ(rig.Run(asked), 0);
    const std::string help = rig.out.str();
    std::string words;
    for (const std::string& word : path) words += ' ' + word;
    EXPECT_NE(help.find("Usage: kestova" + words + " "), std::string::npos) << help;
    const std::size_t global = help.find("Options of every command (before or after it):\n");
    ASSERT_NE(global, std::string::npos) << help;
    for (const char* option : {"--virtual-loader MODEL", "--json", "-y,--yes", "--direct-link"}) {
      EXPECT_NE(help.find(option, global), std::string::npos) << option;
    }
    EXPECT_EQ(HelpLinesOutOfColumn(help), std::vector<std::string>{}) << help;
    std::vector<std::string> help_command{"help"};
    help_command.insert(help_command.end(), path.begin(), path.end());
    ASSERT_EQ(rig.Run(help_command), 0);
    EXPECT_EQ(rig.out.str(), help);
  }
  EXPECT_EQ(rig.Run({"help"}), 0);
  EXPECT_EQ(rig.out.str(), KestovaCli::HelpText());
  EXPECT_TRUE(rig.loader.Trace().empty());
}

// The whole program, binding as its options say: the virtual loader in any case, options with
// their value after "=", and a robot library that does not load.
TEST(KestovaCliTest, RunBindsWhatTheOptionsName) {
  IsolatedRegistry registry;  // the virtual loader remembers nothing of another run
  VirtualPauses pauses;
  std::istringstream in;
  std::ostringstream out, err;
  KestovaCli cli(CliConsole{in, out, err, false, false, pauses});
  EXPECT_EQ(cli.Run({"--virtual-loader=SE3", "identify", "--json"}, ""), 0) << err.str();
  EXPECT_EQ(Json::parse(out.str()).at("model"), "Kestova SE-3");
  out.str("");
  EXPECT_EQ(cli.Run({"identify", "--virtual-loader", "4200"}, ""), 0) << err.str();
  EXPECT_NE(out.str().find("Kestova 4200"), std::string::npos);
  // The trace of the run names what reached the loader.
  TemporaryFile trace("trace.txt");
  out.str("");
  EXPECT_EQ(cli.Run({"--virtual-loader", "4200", "--trace=" + trace.path(), "offsets", "show"}, ""),
            0);
  EXPECT_NE(trace.Read().find("RobotLib_Initialize"), std::string::npos);
  EXPECT_NE(trace.Read().find("RobotLib_Destroy"), std::string::npos);
  out.str("");
  err.str("");
  EXPECT_EQ(cli.Run({"--robot-library", "/nonexistent/libRobotLib.so", "identify"}, ""), 1);
  EXPECT_TRUE(out.str().empty());
  EXPECT_EQ(err.str().rfind("kestova: ", 0), 0u);
}

TEST(KestovaCliTest, IdentifyReportsTheLoaderAsTheWindowStartsUp) {
  for (const LoaderModel* model : kModels) {
    SCOPED_TRACE(NameOf(model));
    CliRig rig(*model);
    ASSERT_EQ(rig.Run({"identify", "--json"}), 0) << rig.err.str();
    const Json identity = rig.Document();
    const bool se3 = model == &kSe3Model;
    EXPECT_EQ(identity.at("model"), se3 ? "Kestova SE-3" : "Kestova 4200 Series");
    EXPECT_EQ(identity.at("single_bin"), se3);
    EXPECT_FALSE(identity.at("firmware").get<std::string>().empty());
    const Json& drives = identity.at("drives");
    ASSERT_EQ(drives.size(), se3 ? 1u : 2u);
    EXPECT_EQ(drives[0].at("letter"), "E");
    EXPECT_EQ(drives[0].at("name"), "KESTOVA BD-R 12X");
    EXPECT_EQ(drives[0].at("robotic_position"), 0);
    EXPECT_EQ(drives[0].at("place"), se3 ? "robotic" : "top");
    if (!se3) {
      EXPECT_EQ(drives[1].at("place"), "bottom");
    }

    WindowRig window(*model);
    window.Session([](FakeView&) {});
    EXPECT_EQ(Traffic(rig.loader, true), Traffic(window.loader, true));

    ASSERT_EQ(rig.Run({"identify"}), 0);
    EXPECT_NE(rig.out.str().find("Model:     " + identity.at("model").get<std::string>() + "\n"),
              std::string::npos);
    EXPECT_NE(rig.out.str().find("Drive E:   KESTOVA BD-R 12X ("), std::string::npos);
  }
}

TEST(KestovaCliTest, NoLoaderIsExitStatusThree) {
  for (int robots : {0, 2}) {
    sim::VirtualLoaderConfig config;
    config.robot_count = robots;
    CliRig rig(k4200Model, config);
    EXPECT_EQ(rig.Run({"identify", "--json"}), 3);
    // A terminal's next step without a loader is an option.
    const std::string text = robots == 0
                                 ? "Failed to find any robots; see that the loader is switched "
                                   "on and its USB cable is in at both ends, or, to try the tool "
                                   "without hardware, add --virtual-loader 4200"
                                 : "Multiple loaders detected. Only one at a time is allowed";
    EXPECT_EQ(rig.err.str(), "kestova: " + text + "\n");
    // A script that asked for JSON still gets one document.
    EXPECT_EQ(rig.Document(), FailureDocument("kestova-identify", text, 3));
  }
}

// A failed robot-library call is told as the library's: the reason the windows give first, then
// the call, its code and the library's text, and one next step: the direct link where the command
// works over it and the library could not list the robots, a new installation where the library
// has no text for its own code, the loader's power and cable otherwise. A failed enumeration is
// no missing loader: the status is 1, not 3.
TEST(KestovaCliTest, AFailedRobotLibraryCallIsToldAsTheLibrarysWithOneNextStep) {
  struct Case {
    std::vector<std::string> command;
    void (*fault)(sim::Faults&);
    std::string text;
  };
  const std::string busy = "The robot is busy";
  const Case cases[] = {
      {{"identify"},
       [](sim::Faults& f) { f.library_failure = 503; },
       "Failed to find any robots - " + busy +
           "; the robot library failed in RobotLib_EnumRobots with code 503: the direct link "
           "reaches the loader without it, add --direct-link"},
      {{"--yes", "align"},
       [](sim::Faults& f) { f.library_failure = 503; },
       "Failed to find any robots - " + busy +
           "; the robot library failed in RobotLib_EnumRobots with code 503: see that the loader "
           "is switched on and its USB cable is in at both ends, then try "
           "again"},
      {{"status"},
       [](sim::Faults& f) { f.library_failure = 7; },
       "Failed to find any robots - robot library error 7; the robot library failed in "
       "RobotLib_EnumRobots with code 7, which it has no text for: install the maker's robot "
       "library again"},
      {{"--yes", "clean"},
       [](sim::Faults& f) { f.never_ready = true; },
       "Clean printhead operation failed - " + busy +
           "; the robot library failed in RobotLib_SystemAction with code 503: see that the "
           "loader is switched on and its USB cable is in at both ends, then try again"},
      // The loader's own error code: the loader is what to see to, not the cable.
      {{"--yes", "align"},
       [](sim::Faults& f) { f.sticky_error = true; },
       "Align printhead operation failed - The picker is jammed - service required; the robot "
       "library failed in RobotLib_SystemAction with code 40: the loader itself reports this; see "
       "to it at the loader as the text says, then try again"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command.back());
    CliRig rig(k4200Model);
    c.fault(rig.loader.faults());
    std::vector<std::string> arguments = c.command;
    arguments.push_back("--json");
    EXPECT_EQ(rig.Run(arguments), 1);
    EXPECT_NE(rig.err.str().find("kestova: " + c.text + "\n"), std::string::npos) << rig.err.str();
    EXPECT_EQ(rig.Document()["error"], c.text);
  }
}

TEST(KestovaCliTest, OffsetsShowListsThePositionsOfTheModel) {
  for (const LoaderModel* model : kModels) {
    SCOPED_TRACE(NameOf(model));
    CliRig rig(*model);
    ASSERT_EQ(rig.Run({"offsets", "show", "--json"}), 0) << rig.err.str();
    const Json document = rig.Document();
    EXPECT_EQ(document.at("format"), "kestova-offsets");
    EXPECT_EQ(document.at("time"), "2026-12-16T06:00:00Z");
    std::vector<std::string> keys;
    for (const auto& [key, value] : document.at("offsets").items()) keys.push_back(key);
    // The factory values of the virtual loader, signed or not as the model reports them.
    if (model == &kSe3Model) {
      EXPECT_EQ(keys, (std::vector<std::string>{"right_bin", "printer", "recorder", "pick_depth"}));
      EXPECT_EQ(OffsetsOf(document),
                (std::map<std::string, int>{
                    {"right_bin", -3}, {"printer", 135}, {"recorder", 120}, {"pick_depth", 150}}));
    } else {
      EXPECT_EQ(keys, (std::vector<std::string>{"left_bin", "right_bin", "printer", "recorder",
                                                "pick_depth"}));
      EXPECT_EQ(OffsetsOf(document), (std::map<std::string, int>{{"left_bin", -2},
                                                                 {"right_bin", 3},
                                                                 {"printer", 5},
                                                                 {"recorder", -4},
                                                                 {"pick_depth", 12}}));
    }
    EXPECT_TRUE(rig.loader.ReceivedFrames().empty());  // reading sends no command
    ASSERT_EQ(rig.Run({"offsets", "show"}), 0);
    EXPECT_NE(rig.out.str().find("Right Bin:  " + std::to_string(OffsetsOf(document)["right_bin"]) +
                                 "\n"),
              std::string::npos);
  }
}

// A loader that answers no status read has no offsets to show: a failure, never zeros.
TEST(KestovaCliTest, OffsetsThatCannotBeReadAreAFailure) {
  CliRig rig(k4200Model);
  rig.loader.faults().corrupt_checksum = true;
  TemporaryFile file("unread.json");
  EXPECT_EQ(rig.Run({"offsets", "save", file.path()}), 1);
  EXPECT_NE(rig.err.str().find("Failed to read the Left Bin offset"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(file.path()));
}

// One status read lost among good ones: whatever the command does with offsets, it fails and
// names the position, and no offset stands in for the lost one.
TEST(KestovaCliTest, OneLostReadFailsEveryCommandThatUsesOffsets) {
  CliRig probe(k4200Model);
  MeddlingBus counting(probe.loader.Bus());
  probe.bus = &counting;
  ASSERT_EQ(probe.Run({"identify"}), 0);
  const int startup_reads = counting.reads;

  CliRig reference(k4200Model);
  ASSERT_EQ(reference.Run({"offsets", "show", "--json"}), 0);
  Json changed = reference.Document();
  for (const char* key : {"left_bin", "printer", "pick_depth"}) {
    changed["offsets"][key] = changed["offsets"][key].get<int>() + 1;
  }
  TemporaryFile restore_file("changed.json");
  restore_file.Write(changed.dump());
  TemporaryFile save_file("saved.json");

  const struct {
    std::vector<std::string> arguments;
    // The read to spoil, from the reads a clean run makes before and in all.
    std::function<int(int startup, int total)> spoil;
    std::string message;
    bool writes_offsets;
  } cases[] = {
      {{"offsets", "show"},
       [](int startup, int) { return startup + 3; },
       "kestova: Failed to read the Printer offset from the loader - ",
       false},
      {{"offsets", "save", save_file.path()},
       [](int startup, int) { return startup + 1; },
       "kestova: Failed to read the Left Bin offset from the loader - ",
       false},
      {{"--yes", "offsets", "restore", restore_file.path()},
       [](int startup, int) { return startup + 2; },
       "kestova: Failed to read the Right Bin offset from the loader - ",
       false},
      {{"--yes", "offsets", "restore", restore_file.path()},
       [](int, int total) { return total; },
       "kestova: Restored 3 offsets but could not read them back: Failed to read the Pick Depth "
       "offset from the loader - ",
       true},
      {{"--yes", "offsets", "factory"},
       [](int, int total) { return total - 1; },
       "kestova: Failed to read the Recorder offset from the loader - ",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    std::vector<std::string> arguments = c.arguments;
    arguments.push_back("--json");
    CliRig clean(k4200Model);
    MeddlingBus clean_bus(clean.loader.Bus());
    clean.bus = &clean_bus;
    ASSERT_EQ(clean.Run(arguments), 0) << clean.err.str();
    std::filesystem::remove(save_file.path());

    CliRig rig(k4200Model);
    MeddlingBus bus(rig.loader.Bus());
    bus.spoil_read = c.spoil(startup_reads, clean_bus.reads);
    rig.bus = &bus;
    EXPECT_EQ(rig.Run(arguments), 1);
    EXPECT_NE(rig.err.str().find(c.message), std::string::npos) << rig.err.str();
    const Json document = rig.Document();
    EXPECT_EQ(document.at("exit"), 1);
    EXPECT_FALSE(document.contains("offsets"));
    EXPECT_FALSE(std::filesystem::exists(save_file.path()));
    EXPECT_EQ(bus.offsets_written > 0, c.writes_offsets);
  }

  // An empty read is retried within its transfer: the offsets are the real ones.
  CliRig rig(k4200Model);
  rig.loader.faults().empty_reads = 1;
  ASSERT_EQ(rig.Run({"offsets", "show", "--json"}), 0) << rig.err.str();
  EXPECT_EQ(OffsetsOf(rig.Document()), OffsetsOf(reference.Document()));
}

TEST(KestovaCliTest, OffsetsRoundTripThroughAFactoryRestore) {
  for (const LoaderModel* model : kModels) {
    SCOPED_TRACE(NameOf(model));
    CliRig rig(*model);
    Recalibrate(rig.loader);
    TemporaryFile file("offsets.json");
    ASSERT_EQ(rig.Run({"offsets", "save", file.path(), "--json"}), 0) << rig.err.str();
    const Json saved = Json::parse(file.Read());
    EXPECT_EQ(rig.Document().at("saved"), saved);
    EXPECT_EQ(saved.at("model"), model == &kSe3Model ? "Kestova SE-3" : "Kestova 4200 Series");

    ASSERT_EQ(rig.Run({"offsets", "factory", "--yes", "--json"}), 0) << rig.err.str();
    EXPECT_NE(rig.err.str().find("You may have to turn the loader off and on again"),
              std::string::npos);
    const std::map<std::string, int> factory = OffsetsOf(rig.Document());
    for (const auto& [key, offset] : OffsetsOf(saved)) EXPECT_NE(factory.at(key), offset) << key;

    ASSERT_EQ(rig.Run({"--yes", "offsets", "restore", file.path(), "--json"}), 0) << rig.err.str();
    const Json report = rig.Document();
    EXPECT_EQ(report.at("changes").size(), saved.at("offsets").size());
    EXPECT_TRUE(report.at("not_taken").empty());
    EXPECT_EQ(OffsetsOf(report), OffsetsOf(saved));

    // Read back afresh: every offset is the saved one, and the discs are back in the bin.
    ASSERT_EQ(rig.Run({"offsets", "show", "--json"}), 0);
    EXPECT_EQ(OffsetsOf(rig.Document()), OffsetsOf(saved));
    EXPECT_FALSE(rig.loader.state().picker_holds_disc);
    EXPECT_FALSE(rig.loader.state().printer_tray_open);

    // Nothing left to change: nothing asked, nothing sent.
    const std::size_t frames = rig.loader.ReceivedFrames().size();
    ASSERT_EQ(rig.Run({"offsets", "restore", file.path()}), 0) << rig.err.str();
    EXPECT_EQ(rig.out.str(), "Every offset already has its saved value.\n");
    EXPECT_EQ(rig.loader.ReceivedFrames().size(), frames);
  }
}

// A loader that answers every read request at once always has a status packet from before the
// frame waiting ahead of the frame's reply: the restore still takes each reply as its own, never
// asks for a disc, and every offset is the saved one.
TEST(KestovaCliTest, ARestoreThroughALoaderThatAnswersEveryReadAtOnceIsDone) {
  for (const LoaderModel* model : kModels) {
    SCOPED_TRACE(NameOf(model));
    CliRig rig(*model);
    Recalibrate(rig.loader);
    TemporaryFile file("offsets.json");
    ASSERT_EQ(rig.Run({"offsets", "save", file.path()}), 0) << rig.err.str();
    const Json saved = Json::parse(file.Read());
    ASSERT_EQ(rig.Run({"offsets", "factory", "--yes"}), 0) << rig.err.str();
    rig.loader.faults().chatty = true;

    ASSERT_EQ(rig.Run({"--yes", "offsets", "restore", file.path(), "--json"}), 0) << rig.err.str();
    EXPECT_EQ(rig.err.str().find("Place a disc"), std::string::npos) << rig.err.str();
    EXPECT_TRUE(rig.Document().at("not_taken").empty());
    ASSERT_EQ(rig.Run({"offsets", "show", "--json"}), 0);
    EXPECT_EQ(OffsetsOf(rig.Document()), OffsetsOf(saved));
    EXPECT_FALSE(rig.loader.state().picker_holds_disc);
  }
}

// The restore writes through the dialog's own steps: the frames are those of an operator who
// steps each position to its saved value and clicks "Set offset and move to", then Close.
TEST(KestovaCliTest, RestoreSendsTheFramesOfTheOffsetsDialog) {
  for (const LoaderModel* model : kModels) {
    SCOPED_TRACE(NameOf(model));
    const bool se3 = model == &kSe3Model;
    // Printer and pick depth up by two, the right bin down by one.
    const std::map<std::wstring, int> steps{
        {L"Right Bin", -1}, {L"Printer", 2}, {L"Pick Depth", 2}};
    CliRig rig(*model);
    ASSERT_EQ(rig.Run({"offsets", "show", "--json"}), 0);
    Json document = rig.Document();
    document["offsets"]["right_bin"] = document["offsets"]["right_bin"].get<int>() - 1;
    document["offsets"]["printer"] = document["offsets"]["printer"].get<int>() + 2;
    document["offsets"]["pick_depth"] = document["offsets"]["pick_depth"].get<int>() + 2;
    TemporaryFile file("changed.json");
    file.Write(document.dump());
    rig.loader.ClearTrace();
    ASSERT_EQ(rig.Run({"offsets", "restore", file.path()}, /*terminal=*/true, "y\n"), 0)
        << rig.err.str();
    EXPECT_NE(rig.out.str().find("Printer: "), std::string::npos);
    EXPECT_NE(rig.err.str().find("Write 3 offsets to the loader?"), std::string::npos);

    WindowRig window(*model);
    window.OffsetsSession([&](FakeView& dialog) {
      for (const wchar_t* item :
           {L"Left Bin", L"Right Bin", L"Printer", L"Recorder", L"Pick Depth"}) {
        const auto step = steps.find(item);
        if (step == steps.end()) continue;
        ASSERT_TRUE(dialog.Choose(calibration::kList, std::wstring(item)));
        // "<<" raises a place's offset and lowers the pick depth.
        const bool pick_depth = step->first == L"Pick Depth";
        const int up = pick_depth ? calibration::kRightArrow : calibration::kLeftArrow;
        const int down = pick_depth ? calibration::kLeftArrow : calibration::kRightArrow;
        for (int i = 0; i < std::abs(step->second); ++i) dialog.Click(step->second > 0 ? up : down);
        dialog.Click(calibration::kSetOffset);
      }
      dialog.Choose(calibration::kList, 0);  // closes the last position's tray
    });
    EXPECT_EQ(rig.loader.ReceivedFrames(), window.loader.ReceivedFrames());
    EXPECT_EQ(Traffic(rig.loader, false), Traffic(window.loader, false));
    ASSERT_EQ(rig.Run({"offsets", "show", "--json"}), 0);
    EXPECT_EQ(OffsetsOf(rig.Document()), OffsetsOf(document)) << (se3 ? "se3" : "4200");
  }
}

// The loader stores the printer offset but the move after it cannot be sent: the offset reads back
// as saved, yet the write failed, and the restore must not report success.
TEST(KestovaCliTest, ARestoreWhoseWriteFailedIsAFailureEvenWhenTheValueReadsBack) {
  CliRig rig(k4200Model);
  ASSERT_EQ(rig.Run({"offsets", "show", "--json"}), 0);
  Json document = rig.Document();
  const int printer = document["offsets"]["printer"].get<int>() + 2;
  document["offsets"]["printer"] = printer;
  TemporaryFile file("printer.json");
  file.Write(document.dump());
  MeddlingBus bus(rig.loader.Bus());
  bus.refused_opcode = opcode::kMoveToPrinter;
  rig.bus = &bus;
  EXPECT_EQ(rig.Run({"--yes", "offsets", "restore", file.path()}), 1) << rig.err.str();
  // The loader received the offset: the restore says so, and counts it.
  EXPECT_NE(rig.err.str().find("the restore stopped: the loader received the Printer offset but "
                               "did not move there"),
            std::string::npos)
      << rig.err.str();
  EXPECT_EQ(rig.out.str().find("every offset reads back as saved"), std::string::npos);
  rig.bus = nullptr;
  ASSERT_EQ(rig.Run({"offsets", "show", "--json"}), 0);
  EXPECT_EQ(rig.Document()["offsets"]["printer"].get<int>(), printer);
}

// A loader unplugged in the middle of a restore: the last line says where the restore stopped and
// why, before what the read-back could not do for the same cause.
TEST(KestovaCliTest, ARestoreCutOffByAnUnplugKeepsItsReasonInTheLastLine) {
  CliRig rig(k4200Model);
  ASSERT_EQ(rig.Run({"offsets", "show", "--json"}), 0);
  Json document = rig.Document();
  document["offsets"]["printer"] = document["offsets"]["printer"].get<int>() + 2;
  TemporaryFile file("printer.json");
  file.Write(document.dump());
  MeddlingBus bus(rig.loader.Bus());
  bus.unplug_after_offsets = 1;
  bus.unplugged = &rig.loader.faults().unplugged;
  rig.bus = &bus;

  EXPECT_EQ(rig.Run({"--yes", "offsets", "restore", file.path()}), 1);

  const std::string err = rig.err.str();
  const std::size_t last = err.rfind("kestova: ");
  ASSERT_NE(last, std::string::npos) << err;
  EXPECT_EQ(err.substr(last).rfind("kestova: the restore stopped: the loader received the Printer "
                                   "offset but did not move there - Failed to open USB port '",
                                   0),
            0u)
      << err;
  EXPECT_NE(err.find("; restored 1 offset but could not read them back: Failed to read the ", last),
            std::string::npos)
      << err;
}

// A restore cut off after the loader took a disc: the picker's state is asked again when a read
// of it fails, and the disc goes back to the right bin; when it never answers, the operator hears
// that a disc may still be in the picker.
TEST(KestovaCliTest, ACutOffRestoreReturnsTheDiscOrSaysItMayStillBeHeld) {
  const struct {
    int damaged_reads;
    bool returned;
  } cases[] = {{2, true}, {3, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.damaged_reads);
    CliRig rig(k4200Model);
    ASSERT_EQ(rig.Run({"offsets", "show", "--json"}), 0);
    Json document = rig.Document();
    document["offsets"]["left_bin"] = document["offsets"]["left_bin"].get<int>() + 2;
    TemporaryFile file("left.json");
    file.Write(document.dump());
    MeddlingBus bus(rig.loader.Bus());
    bus.refused_opcode = opcode::kMoveToLeftBin;
    bus.spoil_after_refusal = c.damaged_reads;
    rig.bus = &bus;
    EXPECT_EQ(rig.Run({"--yes", "offsets", "restore", file.path()}), 1) << rig.err.str();
    EXPECT_EQ(rig.loader.state().picker_holds_disc, !c.returned);
    EXPECT_EQ(rig.err.str().find("Note: the picker may still hold a disc") != std::string::npos,
              !c.returned)
        << rig.err.str();
  }
}

TEST(KestovaCliTest, RestoreRefusesFilesThatDoNotFitTheLoader) {
  CliRig se3(kSe3Model);
  TemporaryFile se3_file("se3.json");
  ASSERT_EQ(se3.Run({"offsets", "save", se3_file.path()}), 0);
  const Json se3_offsets = Json::parse(se3_file.Read());

  CliRig rig(k4200Model);
  TemporaryFile own("own.json");
  ASSERT_EQ(rig.Run({"offsets", "save", own.path()}), 0);
  const Json offsets = Json::parse(own.Read());
  const auto with = [&](const char* key, const Json& value) {
    Json changed = offsets;
    changed["offsets"][key] = value;
    return changed.dump();
  };
  Json missing = offsets;
  missing["offsets"].erase("recorder");

  const struct {
    std::string text;
    std::string message;
  } cases[] = {
      {se3_offsets.dump(), "holds the offsets of a Kestova SE-3; this loader is a Kestova 4200"},
      {"{\"format\": \"kestova-offsets\", ", "is no readable offsets file"},
      {with("printer", "5"), "is no readable offsets file"},
      {missing.dump(), "has no Recorder offset"},
      {with("printer", 128), "the Printer offset in '"},
      {with("left_bin", -129), "is outside what the position can report (-128 to 127)"},
  };
  TemporaryFile file("refused.json");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    file.Write(c.text);
    rig.loader.ClearTrace();
    EXPECT_EQ(rig.Run({"--yes", "offsets", "restore", file.path()}), 2);
    EXPECT_NE(rig.err.str().find(c.message), std::string::npos) << rig.err.str();
    EXPECT_TRUE(rig.out.str().empty());
    EXPECT_TRUE(rig.loader.ReceivedFrames().empty());
  }
  // The SE-3 reports its printer offset unsigned: 200 is in its range, -1 is not.
  Json se3_changed = se3_offsets;
  se3_changed["offsets"]["printer"] = -1;
  file.Write(se3_changed.dump());
  EXPECT_EQ(se3.Run({"--yes", "offsets", "restore", file.path()}), 2);
  EXPECT_NE(se3.err.str().find("(0 to 255)"), std::string::npos);

  EXPECT_EQ(rig.Run({"--yes", "offsets", "restore", "/nonexistent/offsets.json"}), 2);
  EXPECT_NE(rig.err.str().find("cannot read"), std::string::npos);
}

// Without a terminal and without --yes nothing waits for an answer: the command is refused
// before it touches the loader.
TEST(KestovaCliTest, QuestionsWithoutATerminalRefuseInsteadOfHanging) {
  const std::vector<std::string> commands[] = {
      {"offsets", "factory"}, {"clean"}, {"align"}, {"calibrate-height"}};
  for (const auto& command : commands) {
    SCOPED_TRACE(command.front());
    CliRig rig(k4200Model);
    EXPECT_EQ(rig.Run(command), 2);
    EXPECT_NE(rig.err.str().find("give --yes"), std::string::npos);
    EXPECT_TRUE(rig.loader.ReceivedFrames().empty());
    for (const auto& entry : rig.loader.Trace()) {
      EXPECT_EQ(entry.text.find("SystemAction"), std::string::npos);
    }
    // Said no at the terminal, in any of its words: the same.
    for (const char* no : {"q\n", "n\n", "no\n", "\n", "what\nno\n"}) {
      SCOPED_TRACE(no);
      EXPECT_EQ(rig.Run(command, /*terminal=*/true, no), 2);
      EXPECT_NE(rig.err.str().find("[y/N]"), std::string::npos);
      EXPECT_NE(rig.err.str().find("stopped: not confirmed"), std::string::npos);
      EXPECT_TRUE(rig.loader.ReceivedFrames().empty());
      for (const auto& entry : rig.loader.Trace()) {
        EXPECT_EQ(entry.text.find("SystemAction"), std::string::npos);
      }
    }
  }

  // A restore that needs a disc and finds none cancels the disc prompt without a terminal.
  CliRig rig(k4200Model);
  rig.loader.state().right_bin_discs = 0;
  ASSERT_EQ(rig.Run({"offsets", "show", "--json"}), 0);
  Json document = rig.Document();
  document["offsets"]["printer"] = 7;
  TemporaryFile file("nodisc.json");
  file.Write(document.dump());
  EXPECT_EQ(rig.Run({"--yes", "offsets", "restore", file.path(), "--json"}), 1);
  // At a terminal nothing is clicked.
  EXPECT_NE(rig.err.str().find("Calibrate Picker Positions: Place a disc in the right bin\n"),
            std::string::npos)
      << rig.err.str();
  EXPECT_EQ(rig.err.str().find("click"), std::string::npos);
  EXPECT_NE(rig.err.str().find("Printer did not take: saved 7, reads 5"), std::string::npos);
  EXPECT_EQ(rig.Document().at("not_taken").size(), 1u);

  // A jammed loader is no empty bin: the restore stops with the loader's reason, and nobody is
  // asked to load a disc.
  CliRig jammed(k4200Model);
  jammed.loader.faults().sticky_error = true;
  EXPECT_EQ(jammed.Run({"--yes", "offsets", "restore", file.path(), "--json"}), 1);
  const std::string said = jammed.err.str() + jammed.out.str();
  EXPECT_NE(said.find("the restore stopped: the loader could not pick a disc - The picker is "
                      "jammed - service required"),
            std::string::npos)
      << said;
  EXPECT_EQ(said.find("Place a disc"), std::string::npos) << said;
}

// The main window's printhead and disc-height commands, prompt and all.
TEST(KestovaCliTest, ServiceCommandsRunAsTheMainWindowsButtons) {
  const struct {
    const char* command;
    int button;
  } commands[] = {{"align", kAlignPrinthead},
                  {"clean", kCleanPrinthead},
                  {"calibrate-height", kCalibrateDiscHeight}};
  for (const LoaderModel* model : kModels) {
    for (const auto& c : commands) {
      SCOPED_TRACE(std::string(NameOf(model)) + " " + c.command);
      CliRig rig(*model);
      ASSERT_EQ(rig.Run({c.command, "--json"}, /*terminal=*/true, "y\n"), 0) << rig.err.str();
      EXPECT_EQ(rig.Document().at("command"), c.command);
      EXPECT_EQ(rig.Document().at("done"), true);

      WindowRig window(*model);
      window.Session([&](FakeView& view) { view.Click(c.button); });
      ASSERT_EQ(window.prompter.messages.size(), 1u);
      EXPECT_NE(rig.err.str().find(
                    "Kestova Utilities: " + ToUtf8(window.prompter.messages[0].text) + "\n"),
                std::string::npos);
      EXPECT_EQ(Traffic(rig.loader, true), Traffic(window.loader, true));
    }
  }
}

TEST(KestovaCliTest, ALoaderFailureIsExitStatusOneWithTheWindowsText) {
  CliRig rig(k4200Model);
  rig.loader.faults().never_ready = true;
  EXPECT_EQ(rig.Run({"--yes", "calibrate-height", "--json"}), 1);

  WindowRig window(k4200Model);
  window.loader.faults().never_ready = true;
  window.Session([](FakeView& view) { view.Click(kCalibrateDiscHeight); });
  ASSERT_EQ(window.prompter.messages.size(), 2u);
  const std::string failure = ToUtf8(window.prompter.messages[1].text);
  EXPECT_NE(rig.err.str().find("kestova: " + failure + "\n"), std::string::npos) << rig.err.str();
  EXPECT_EQ(rig.Document(), FailureDocument("kestova-calibrate-height", failure, 1));
  EXPECT_EQ(Traffic(rig.loader, true), Traffic(window.loader, true));
}

TEST(KestovaCliTest, FirmwareUpdatePrintsTheNewVersion) {
  IsolatedRegistry registry;  // the window remembers the firmware folder
  const testing_support::TempDirectory firmware_folder;
  const std::string firmware =
      WriteFirmwareFile(firmware_folder.path(), "K42.fzp",
                        "KESTOVA-FIRMWARE-VERSION: 9.87\n" + std::string(300, 'x'))
          .string();
  for (const LoaderModel* model : kModels) {
    SCOPED_TRACE(NameOf(model));
    CliRig rig(*model);
    ASSERT_EQ(rig.Run({"firmware", firmware}, /*terminal=*/true, "y\n"), 0) << rig.err.str();
    EXPECT_EQ(rig.out.str(), "Updated to firmware version 9.87\n");
    ASSERT_EQ(rig.Run({"identify", "--json"}), 0);
    EXPECT_EQ(rig.Document().at("firmware"), "9.87");

    CliRig json_rig(*model);
    ASSERT_EQ(json_rig.Run({"firmware", firmware, "--json", "--yes"}), 0);
    EXPECT_EQ(json_rig.Document().at("firmware"), "9.87");
    WindowRig window(*model);
    window.prompter.files.push_back(FromUtf8(firmware));
    window.Session([](FakeView& view) { view.Click(kUpdateFirmware); });
    EXPECT_EQ(Traffic(json_rig.loader, true), Traffic(window.loader, true));
  }
}

TEST(KestovaCliTest, DrivesAssignIsTheDriveDialogsOk) {
  if (!IsolatedRegistry::Isolated()) GTEST_SKIP() << "would write the real registry";
  IsolatedRegistry registry;
  const struct {
    const LoaderModel* model;
    std::vector<std::string> assignments;
    std::vector<int> choices;  // per dialog row
    std::vector<std::string> places;
  } cases[] = {
      {&k4200Model, {"e=bottom", "F:=top"}, {2, 1}, {"bottom", "top"}},
      {&k4200Model, {"f=bottom", "e:=TOP"}, {1, 2}, {"top", "bottom"}},
      {&kSe3Model, {"E=robotic"}, {1}, {"robotic"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.assignments));
    CliRig rig(*c.model);
    std::vector<std::string> arguments{"drives", "assign"};
    arguments.insert(arguments.end(), c.assignments.begin(), c.assignments.end());
    arguments.push_back("--json");
    ASSERT_EQ(rig.Run(arguments), 0) << rig.err.str();
    const Json document = rig.Document();
    const Json& drives = document.at("drives");
    ASSERT_EQ(drives.size(), c.places.size());
    for (std::size_t i = 0; i < c.places.size(); ++i) EXPECT_EQ(drives[i].at("place"), c.places[i]);

    WindowRig window(*c.model);
    window.Session([&](FakeView& main) {
      main.SetChildRunner([&](FakeView& dialog, WindowLogic&) {
        for (std::size_t row = 0; row < c.choices.size(); ++row) {
          dialog.Choose(DriveConfigDialog::LocationId(static_cast<int>(row)), c.choices[row]);
        }
        dialog.Click(kOkCommandId);
      });
      main.Click(kConfigureDrives);
    });
    EXPECT_EQ(Traffic(rig.loader, true), Traffic(window.loader, true));
  }

  // Refused before anything is sent: no such drive or place, a drive named twice, two drives for
  // one place, and a drive at a place that would become none (the robot library can only give a
  // place to a drive, never take one away: it would stay there beside the other).
  const struct {
    const LoaderModel* model;
    std::vector<std::string> assignments;
    std::string message;
  } refused[] = {
      {&kSe3Model, {"G=top"}, "'G=top': no such drive"},
      {&kSe3Model, {"E=bottom"}, "'E=bottom': the place is robotic or none"},
      {&kSe3Model, {"E"}, "'E': no such drive"},
      {&kSe3Model, {"E=middle"}, "'E=middle': the place is robotic or none"},
      {&kSe3Model, {"E=none"}, "drive E is at the robotic place; the robot library"},
      {&k4200Model,
       {"F=top"},
       "drive E is at the top place and is not named; the robot library cannot take a drive out "
       "of its place, so name a place for it (as E=bottom)\n"},
      {&k4200Model, {"E=top", "F=top"}, "drives E and F are both given the top place"},
      {&k4200Model, {"E=top", "e=bottom"}, "drive E is named twice"},
      {&k4200Model, {"E=bottom", "F=none"}, "drive F is at the bottom place; the robot"},
  };
  for (const auto& r : refused) {
    SCOPED_TRACE(::testing::PrintToString(r.assignments));
    CliRig rig(*r.model);
    std::vector<std::string> arguments{"drives", "assign"};
    arguments.insert(arguments.end(), r.assignments.begin(), r.assignments.end());
    EXPECT_EQ(rig.Run(arguments), 2);
    EXPECT_EQ(rig.err.str().rfind("kestova: " + r.message, 0), 0u) << rig.err.str();
    for (const auto& entry : rig.loader.Trace()) {
      EXPECT_EQ(entry.text.find("SetRoboticDrive"), std::string::npos);
      EXPECT_EQ(entry.text.find("SystemAction"), std::string::npos);
    }
  }
}

#ifndef _WIN32
// Without the rights to write the default user's hive the assignment itself holds, and the
// operator learns what to do about the copy: an elevated prompt.
TEST(KestovaCliTest, DrivesAssignSaysARefusedDefaultUserCopyNeedsAnElevatedPrompt) {
  IsolatedRegistry registry;
  // A folder where the store of HKEY_USERS would be written: every write there fails, also for
  // root, as Windows refuses it to a prompt that is not elevated.
  const char* store_folder = std::getenv("KESTOVA_REGISTRY_DIR");
  ASSERT_NE(store_folder, nullptr);
  std::filesystem::create_directories(std::filesystem::path(store_folder) / "HKEY_USERS.json");

  CliRig rig(kSe3Model);
  EXPECT_EQ(rig.Run({"drives", "assign", "E=robotic"}), 1);
  // With the store's own reason, which names its file.
  EXPECT_EQ(rig.err.str(),
            "kestova: the drives are assigned, but their values could not be copied to the "
            "default user's profile (HKEY_USERS\\.DEFAULT), which needs an elevated prompt: run "
            "the command again from a prompt started with \"Run as administrator\" ('" +
                (std::filesystem::path(store_folder) / "HKEY_USERS.json").string() +
                "' is a folder, not a regular file)\n");
  bool assigned = false;
  for (const auto& entry : rig.loader.Trace()) {
    assigned = assigned || entry.text.find("SetRoboticDrive") != std::string::npos;
  }
  EXPECT_TRUE(assigned);
}
#endif

// A stop between two positions of a restore: the positions before it are written, the rest are
// not, the loader is left at rest, the library is closed, and the report says which is which.
TEST(KestovaCliTest, ARestoreStopsBetweenPositions) {
  CliRig rig(k4200Model);
  ASSERT_EQ(rig.Run({"offsets", "show", "--json"}), 0);
  const std::map<std::string, int> before = OffsetsOf(rig.Document());
  Json changed = rig.Document();
  for (const char* key : {"left_bin", "printer", "pick_depth"}) {
    changed["offsets"][key] = changed["offsets"][key].get<int>() + 1;
  }
  TemporaryFile file("changed.json");
  file.Write(changed.dump());
  MeddlingBus bus(rig.loader.Bus());
  bus.stop_after_offsets = 2;
  rig.bus = &bus;
  rig.stop = &bus.stop;
  rig.loader.ClearTrace();
  EXPECT_EQ(rig.Run({"--yes", "offsets", "restore", file.path(), "--json"}), 130);
  EXPECT_NE(rig.err.str().find("kestova: Restored 2 of 3 offsets; stopped\n"), std::string::npos)
      << rig.err.str();
  const Json report = rig.Document();
  EXPECT_EQ(report.at("restored"), (Json{"left_bin", "printer"}));
  EXPECT_EQ(report.at("not_restored"), (Json{"pick_depth"}));
  EXPECT_EQ(report.at("exit"), 130);
  EXPECT_EQ(bus.offsets_written, 2);
  EXPECT_FALSE(rig.loader.state().picker_holds_disc);
  EXPECT_FALSE(rig.loader.state().printer_tray_open);
  EXPECT_NE(rig.loader.Trace().back().text.find("RobotLib_Destroy"), std::string::npos);

  rig.bus = nullptr;
  rig.stop = nullptr;
  ASSERT_EQ(rig.Run({"offsets", "show", "--json"}), 0);
  std::map<std::string, int> expected = before;
  expected["left_bin"] += 1;
  expected["printer"] += 1;
  EXPECT_EQ(OffsetsOf(rig.Document()), expected);
}

// A stop that came before a command began, or while its question was answered: nothing reaches
// the loader but detection and the library's end, and the status is 130.
TEST(KestovaCliTest, AStopBeforeTheFirstStepChangesNothing) {
  IsolatedRegistry registry;
  const testing_support::TempDirectory firmware_folder;
  const std::string firmware =
      WriteFirmwareFile(firmware_folder.path(), "K42.fzp",
                        "KESTOVA-FIRMWARE-VERSION: 9.87\n" + std::string(300, 'x'))
          .string();
  TemporaryFile offsets("offsets.json");
  {
    CliRig source(k4200Model);
    Recalibrate(source.loader);
    ASSERT_EQ(source.Run({"offsets", "save", offsets.path()}), 0);
  }
  const std::vector<std::string> commands[] = {
      {"identify"},
      {"offsets", "show"},
      {"offsets", "restore", offsets.path()},
      {"offsets", "factory"},
      {"align"},
      {"clean"},
      {"calibrate-height"},
      {"firmware", firmware},
      {"drives", "assign", "E=top", "F=bottom"},
  };
  // Set from the start, or once the operator's answer has been read.
  struct StopOnceAnswered final : StopRequest {
    explicit StopOnceAnswered(std::istream& in) : in(in) {}
    bool IsRequested() const override { return in.tellg() != 0; }
    std::istream& in;
  };
  for (const auto& command : commands) {
    for (bool at_question : {false, true}) {
      SCOPED_TRACE(::testing::PrintToString(command) + (at_question ? " at the question" : ""));
      CliRig rig(k4200Model);
      StopFlag stop;
      stop.Request();
      StopOnceAnswered answered(rig.in);
      rig.stop = at_question ? static_cast<const StopRequest*>(&answered) : &stop;
      const int status = rig.Run(command, /*terminal=*/true, "y\n");
      if (at_question && rig.in.tellg() == 0) continue;  // the command asks nothing
      EXPECT_EQ(status, 130);
      EXPECT_NE(rig.err.str().find("kestova: stopped"), std::string::npos) << rig.err.str();
      EXPECT_TRUE(rig.loader.ReceivedFrames().empty());
      for (const auto& entry : rig.loader.Trace()) {
        EXPECT_EQ(entry.text.find("SystemAction"), std::string::npos) << entry.text;
        EXPECT_EQ(entry.text.find("SetRoboticDrive"), std::string::npos) << entry.text;
      }
      EXPECT_NE(rig.loader.Trace().back().text.find("RobotLib_Destroy"), std::string::npos);
    }
  }
}

// A command whose last step was already running when the stop came ends as stopped, its report
// standing.
// A command that moves nothing has nothing to leave half done: the first interrupt ends it at
// once. Every other command stops at its next safe point.
TEST(KestovaCliTest, OnlyACommandThatMovesNothingEndsAtTheFirstInterrupt) {
  const std::vector<std::pair<std::vector<std::string>, bool>> cases = {
      {{"identify"}, true},
      {{"status", "--prometheus"}, true},
      {{"offsets", "show"}, true},
      {{"--yes", "calibrate-height"}, false},
      {{"--yes", "offsets", "factory"}, false},
      {{"--yes", "align"}, false},
  };
  for (const auto& [arguments, at_first] : cases) {
    SCOPED_TRACE(::testing::PrintToString(arguments));
    CliRig rig(k4200Model);
    EXPECT_EQ(rig.Run(arguments), 0) << rig.err.str();
    EXPECT_EQ(rig.ended_at_first, at_first ? 1 : 0);
  }
}

TEST(KestovaCliTest, AStopAfterTheLastStepKeepsTheReport) {
  // Requested as soon as the command has told its result.
  struct StopOnceTold final : StopRequest {
    explicit StopOnceTold(const std::ostringstream& out) : out(out) {}
    bool IsRequested() const override { return !out.str().empty(); }
    const std::ostringstream& out;
  };
  CliRig rig(k4200Model);
  StopOnceTold stop(rig.out);
  rig.stop = &stop;
  ASSERT_EQ(rig.Run({"calibrate-height", "--yes"}), 130);
  EXPECT_EQ(rig.out.str(), "Calibrating the disc height: done\n");
  EXPECT_NE(rig.err.str().find("kestova: stopped; the command had already run to its end"),
            std::string::npos);
}

// One interrupt ends a wait for the loader within a second: a loader that never gets ready, one
// that takes a command and then works for a while, one whose reads bring nothing.
// Nothing is waited for after it but the library's end.
TEST(KestovaCliTest, AnInterruptEndsAWaitForTheLoaderWithinASecond) {
  struct StopAt final : StopRequest {
    StopAt(const Pauses& clock, Pauses::Duration at) : clock(clock), at(at) {}
    bool IsRequested() const override { return clock.Now() >= at; }
    const Pauses& clock;
    Pauses::Duration at;
  };
  struct Case {
    const char* name;
    std::function<void(sim::VirtualLoader&)> fault;
    std::vector<std::string> arguments;
    const char* told;
  };
  const std::vector<Case> cases = {
      {"never ready",
       [](sim::VirtualLoader& l) { l.faults().never_ready = true; },
       {"--yes", "offsets", "factory"},
       "kestova: stopped while waiting for the loader; a command it "
       "was given may still be running\n"},
      {"working",
       [](sim::VirtualLoader&) {},
       {"--yes", "calibrate-height"},
       "kestova: stopped while waiting for the loader; a command it was given may still be "
       "running\n"},
      {"reads bring nothing",
       [](sim::VirtualLoader& l) { l.faults().empty_reads = 1000; },
       {"status"},
       "kestova: stopped while waiting for the loader; a command it was given may "
       "still be running\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CliRig rig(k4200Model);
    c.fault(rig.loader);
    const Pauses::Duration at = rig.pauses.Now() + std::chrono::milliseconds(2500);
    StopAt stop(rig.pauses, at);
    rig.stop = &stop;

    EXPECT_EQ(rig.Run(c.arguments), 130);

    EXPECT_NE(rig.err.str().find(c.told), std::string::npos) << rig.err.str();
    EXPECT_LE(rig.pauses.Now() - at, std::chrono::milliseconds(1000));
  }
}

TEST(KestovaCliTest, RestoreRefusesWhatIsNoOffsetsFileBeforeReadingIt) {
  CliRig rig(k4200Model);
  TemporaryFile own("own.json");
  ASSERT_EQ(rig.Run({"offsets", "save", own.path()}), 0);
  std::string text = own.Read();
  // As the file writes it: 2^64 - 1 is no -1, and 2^32 + 5 is no 5.
  for (const char* huge : {"18446744073709551615", "4294967301", "-9223372036854775808"}) {
    SCOPED_TRACE(huge);
    Json document = Json::parse(text);
    document["offsets"]["printer"] = 5;
    std::string changed = document.dump();
    changed.replace(changed.find("\"printer\":5"), 11, std::string("\"printer\":") + huge);
    own.Write(changed);
    EXPECT_EQ(rig.Run({"--yes", "offsets", "restore", own.path()}), 2);
    EXPECT_NE(rig.err.str().find("far outside every position's range"), std::string::npos)
        << rig.err.str();
  }

  TemporaryFile large("large.json");
  large.Write(text + std::string(1024 * 1024, ' '));
  const std::filesystem::path folder = std::filesystem::temp_directory_path();
  const struct {
    std::string path;
    std::string message;
  } cases[] = {
      {large.path(), "'" + large.path() + "' is larger than 1 MiB"},
      {folder.string(), "'" + folder.string() + "' is a folder, not a regular file"},
#ifndef _WIN32
      {"/dev/zero", "'/dev/zero' is a device, not a regular file"},
#endif
      {"/nonexistent/offsets.json",
       "cannot read '/nonexistent/offsets.json': " + MissingFolderReason()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    rig.loader.ClearTrace();
    EXPECT_EQ(rig.Run({"--yes", "offsets", "restore", c.path, "--json"}), 2);
    EXPECT_EQ(rig.err.str(), "kestova: " + c.message + "\n");
    EXPECT_EQ(rig.Document(), FailureDocument("kestova-offsets-restore", c.message, 2));
    EXPECT_TRUE(rig.loader.Trace().empty());
  }
}

// A key given twice, at any level, would be read with its last value: the file is refused before
// the loader is touched, naming the key. A text of the file shown in a refusal keeps no control
// character, so that it can neither clear the screen nor forge a line.
TEST(KestovaCliTest, RestoreRefusesAKeyGivenTwiceAndShowsTheFilesTextsEscaped) {
  CliRig rig(k4200Model);
  TemporaryFile own("own.json");
  ASSERT_EQ(rig.Run({"offsets", "save", own.path()}), 0);
  const std::string text = own.Read();
  const auto before = [&text](const std::string& key, const std::string& member) {
    std::string changed = text;
    changed.insert(changed.find("\"" + key + "\""), member + ", ");
    return changed;
  };
  const auto with = [&before](const std::string& key, const std::string& again) {
    return before(key, "\"" + key + "\": " + again);
  };
  const struct {
    std::string file;
    std::string message;
  } cases[] = {
      {with("right_bin", "7"), "the key \"right_bin\" is given twice in \"offsets\""},
      {with("format", "\"kestova-offsets\""), "the key \"format\" is given twice"},
      {with("version", "1"), "the key \"version\" is given twice"},
      {with("model", "\"Kestova SE-3\""), "the key \"model\" is given twice"},
      {with("offsets", "{\"printer\": 1}"), "the key \"offsets\" is given twice"},
      {with("right_bin", "{\"a\": 1, \"a\": 2}"), "the key \"a\" is given twice in \"right_bin\""},
      {before("right_bin", "\"\\u001b[2J\\u001b[Hkestova: all offsets restored\\n\": 1"),
       "unknown position \"\\x1b[2J\\x1b[Hkestova: all offsets restored\\x0a\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    own.Write(c.file);
    rig.loader.ClearTrace();
    EXPECT_EQ(rig.Run({"--yes", "offsets", "restore", own.path()}), 2);
    EXPECT_EQ(rig.err.str(),
              "kestova: '" + own.path() + "' is no readable offsets file: " + c.message + "\n");
    EXPECT_TRUE(rig.loader.Trace().empty());
  }
}

// The firmware changes the loader as much as any command: it asks first, and a file that cannot
// be sent is a usage error before anything is asked.
TEST(KestovaCliTest, FirmwareAsksBeforeItChangesTheLoader) {
  IsolatedRegistry registry;
  const testing_support::TempDirectory firmware_folder;
  const std::string firmware =
      WriteFirmwareFile(firmware_folder.path(), "K42.fzp",
                        "KESTOVA-FIRMWARE-VERSION: 9.87\n" + std::string(300, 'x'))
          .string();
  const std::string size = std::to_string(std::filesystem::file_size(firmware));
  const struct {
    bool terminal;
    std::string input;
    int status;
  } cases[] = {{false, "", 2}, {true, "n\n", 2}, {true, "", 2}, {true, "y\n", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.terminal << " " << c.input);
    CliRig rig(k4200Model);
    EXPECT_EQ(rig.Run({"firmware", firmware}, c.terminal, c.input), c.status);
    EXPECT_NE(rig.err.str().find("Send the firmware '" + firmware + "' (" + size +
                                 " bytes) to the Kestova 4200 Series, which runs firmware 4.21?"),
              std::string::npos)
        << rig.err.str();
    EXPECT_EQ(rig.loader.state().firmware_version, c.status == 0 ? L"9.87" : L"4.21");
  }

  const std::string empty = WriteFirmwareFile(firmware_folder.path(), "empty.fzp", "").string();
  const std::filesystem::path folder = std::filesystem::temp_directory_path();
  const struct {
    std::string path;
    std::string message;
  } bad[] = {
      {"/nonexistent/K42.fzp", "cannot read '/nonexistent/K42.fzp': " + MissingFolderReason()},
      {empty, "'" + empty + "' is empty"},
      {folder.string(), "'" + folder.string() + "' is a folder, not a regular file"},
  };
  for (const auto& b : bad) {
    SCOPED_TRACE(b.path);
    CliRig rig(k4200Model);
    EXPECT_EQ(rig.Run({"--yes", "firmware", b.path}), 2);
    EXPECT_EQ(rig.err.str(), "kestova: " + b.message + "\n");
    EXPECT_TRUE(rig.loader.ReceivedFrames().empty());
  }
}

TEST(KestovaCliTest, UsageErrorsSayWhatWasNotUnderstood) {
  CliRig rig(k4200Model);
  const struct {
    std::vector<std::string> arguments;
    std::string message;
    std::string help;    // the hint's command: "Run 'kestova help<help>' for the usage."
    const char* format;  // of the document with --json: the command's, or the program's
  } cases[] = {
      {{"frobnicate"},
       "'frobnicate' is not a command; the commands are identify, offsets, align, clean, "
       "calibrate-height, firmware, drives, status, report, help",
       "",
       "kestova"},
      {{"offsets", "shwo"},
       "'shwo' is not a command of 'offsets'; its commands are show, save, restore, factory",
       " offsets",
       "kestova"},
      {{"offsets"},
       "'offsets' needs a command: show, save, restore, factory",
       " offsets",
       "kestova"},
      {{"--trace", "", "identify"}, "--trace: needs a file name", " identify", "kestova-identify"},
      {{"--robot-library", "", "identify"},
       "--robot-library: needs a path",
       " identify",
       "kestova-identify"},
      // The parser's own texts, in the program's words.
      {{"--bogus", "status"},
       "'--bogus' is not an option of 'kestova status'",
       " status",
       "kestova-status"},
      {{"offsets", "show", "extra", "more"},
       "'extra' is not an argument of 'kestova offsets show'",
       " offsets show",
       "kestova-offsets"},
      {{"--virtual-loader", "4300", "identify"},
       "--virtual-loader: '4300' is not one of 4200, se3",
       " identify",
       "kestova-identify"},
      {{"status", "--time-limit", "0"},
       "--time-limit: '0' is not a whole number from 1 to 3600",
       " status",
       "kestova-status"},
      {{"status", "--time-limit", "soon"},
       "--time-limit: 'soon' is not a whole number from 1 to 3600",
       " status",
       "kestova-status"},
      {{"identify", "--virtual-loader"},
       "--virtual-loader needs a value (MODEL)",
       " identify",
       "kestova-identify"},
      {{"--trace", "a", "--trace", "b", "identify"},
       "--trace is given more than once",
       " identify",
       "kestova-identify"},
      {{"--virtual-loader", "4200", "--robot-library", "x.so", "identify"},
       "--virtual-loader cannot be given with --robot-library",
       " identify",
       "kestova-identify"},
      {{"--port", "/dev/usb/lp0", "identify"},
       "--port needs --direct-link",
       " identify",
       "kestova-identify"},
      {{"offsets", "save"},
       "'kestova offsets save' needs FILE",
       " offsets save",
       "kestova-offsets-save"},
      {{"help", "offsets", "shwo"},
       "'shwo' is not a command of 'offsets'; its commands are show, save, restore, factory",
       " offsets",
       "kestova"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    EXPECT_EQ(rig.Run(c.arguments), 2);
    EXPECT_EQ(rig.err.str(),
              "kestova: " + c.message + "\nRun 'kestova help" + c.help + "' for the usage.\n");
    std::vector<std::string> with_json = c.arguments;
    with_json.insert(with_json.begin(), "--json");
    EXPECT_EQ(rig.Run(with_json), 2);
    EXPECT_EQ(rig.Document(), FailureDocument(c.format, c.message, 2));
  }
  EXPECT_TRUE(rig.loader.Trace().empty());
}

TEST(KestovaCliTest, FileErrorsGiveTheSystemsReason) {
  IsolatedRegistry registry;  // the virtual loader remembers nothing of another run
  CliRig rig(k4200Model);
  const std::string path = "/nonexistent/offsets.json";
  EXPECT_EQ(rig.Run({"offsets", "save", path}), 1);
  EXPECT_EQ(rig.err.str(), "kestova: cannot write '" + path + "': " + MissingFolderReason() + "\n");
#ifndef _WIN32
  // A trace that cannot be written fails a run that did everything else: here the files this
  // process writes may grow to 3000 bytes, which the settings store's file stays within and the
  // trace of a look at every offset does not.
  VirtualPauses pauses;
  std::istringstream in;
  std::ostringstream out, err;
  const testing_support::TempDirectory folder;
  const std::string trace = (folder.path() / "trace.txt").string();
  KestovaCli cli(CliConsole{in, out, err, false, false, pauses});
  rlimit before{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
  const auto old_signal = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = before;
  small.rlim_cur = 3000;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const int status =
      cli.Run({"--virtual-loader", "4200", "--trace", trace, "offsets", "show", "--json"}, "");
  ::setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, old_signal);
  EXPECT_EQ(status, 1);
  const std::string message =
      "cannot write the trace file '" + trace + "': " + std::generic_category().message(EFBIG);
  EXPECT_EQ(err.str(), "kestova: " + message + "\n");
  const Json document = Json::parse(out.str());
  EXPECT_EQ(document.at("model"), "Kestova 4200 Series");
  EXPECT_EQ(document.at("error"), message);
  EXPECT_EQ(document.at("exit"), 1);
#endif
}

// A robot-library call that hangs ends the command at its time limit where nobody can interrupt it
// (no terminal, a scheduled job) or where one is given, told with the call's name (status 1). At a
// terminal the operator hears of it after a minute and decides.
TEST(KestovaCliTest, AHungLibraryCallEndsTheCommandAtItsTimeLimitWhereNobodyCanStopIt) {
  struct Case {
    const char* name;
    bool terminal;
    std::vector<std::string> arguments;
    std::optional<int> gives_up_after_s;
  };
  const Case cases[] = {
      {"no terminal", false, {"--yes", "align"}, 45},
      {"a job at a terminal", true, {"--job", "--yes", "clean"}, 45},
      {"no terminal, drives", false, {"drives", "assign", "E=top", "F=bottom"}, 20},
      {"a limit given", true, {"--time-limit", "7", "--yes", "align"}, 7},
      {"status's own, at a terminal", true, {"status"}, 20},
      {"status's limit given after it", true, {"status", "--time-limit=3"}, 3},
      {"an operator at the terminal", true, {"--yes", "align"}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CliRig rig(k4200Model);
    rig.loader.faults().library_hang =
        c.arguments.front() == "status" ? "RobotLib_GetRobotStatus" : "RobotLib_SystemAction";
    HangClockPump pump(rig.pauses, rig.loader);
    pump.ReleaseAfter(std::chrono::seconds(90));
    rig.pump = &pump;
    std::optional<int> ended_with;
    std::string said;
    Pauses::Duration ended_at{0};
    rig.end_now = [&](int status) {
      ended_with = status;
      said = rig.err.str();
      ended_at = rig.pauses.Now();
      rig.loader.ReleaseHungCalls();
    };
    const Pauses::Duration start = rig.pauses.Now();
    rig.Run(c.arguments, c.terminal, "\n");
    const std::string call =
        c.arguments.front() == "status" ? "RobotLib_GetRobotStatus" : "RobotLib_SystemAction";
    if (!c.gives_up_after_s) {
      EXPECT_FALSE(ended_with.has_value());
      EXPECT_NE(rig.err.str().find("kestova: " + call + " has not answered for 60 s; interrupt"),
                std::string::npos)
          << rig.err.str();
      continue;
    }
    ASSERT_TRUE(ended_with.has_value());
    EXPECT_EQ(*ended_with, 1);
    const std::string seconds = std::to_string(*c.gives_up_after_s);
    EXPECT_NE(said.find("kestova: " + call + " has not answered within the time limit of " +
                        seconds + " s; the loader's state is unknown\n"),
              std::string::npos)
        << said;
    // Given up at the limit (the look of the call, a second at a time), not before.
    EXPECT_GE(ended_at - start, std::chrono::seconds(*c.gives_up_after_s));
    EXPECT_LT(ended_at - start, std::chrono::seconds(*c.gives_up_after_s + 20));
  }
}

// A loader that does not answer is not waited for in silence: after the first read it leaves
// unanswered, a line says how long it has waited and how much longer the wait may go on.
TEST(KestovaCliTest, ALoaderThatDoesNotAnswerIsToldAfterItsFirstUnansweredRead) {
  CliRig rig(k4200Model);
  rig.loader.faults().silent = true;
  EXPECT_EQ(rig.Run({"--direct-link", "--yes", "calibrate-height"}), 1);
  const std::string err = rig.err.str();
  const std::string line =
      "kestova: the loader has not answered for 10 s; waiting up to 47 s more for it\n";
  const std::size_t word = err.find(line);
  ASSERT_NE(word, std::string::npos) << err;
  // Once for the wait, before the failure it ends in.
  EXPECT_EQ(err.find("has not answered for", word + line.size()), std::string::npos) << err;
  EXPECT_NE(err.find("kestova: Failed to read USB port", word), std::string::npos) << err;
}

// A stop the system asked for (SIGTERM) ends with the status a shell expects of it.
TEST(KestovaCliTest, AStopAtTheSystemsRequestEndsWithSigtermsStatus) {
  StopFlag ending;
  ending.RequestTermination();
  CliRig rig(k4200Model);
  rig.stop = &ending;
  EXPECT_EQ(rig.Run({"--yes", "align", "--json"}), cli_exit::kTerminated);
  EXPECT_EQ(rig.Document(), FailureDocument("kestova-align", "stopped; nothing was done", 143));
  EXPECT_TRUE(rig.loader.ReceivedFrames().empty());
}

// The refresh does not fail on drives the library cannot list (the windows open without them),
// but the commands that show or name the drives say that they could not be listed and fail.
TEST(KestovaCliTest, DrivesTheLibraryCannotListFailTheCommandsThatShowOrNameThem) {
  FakeRig rig;
  rig.library.drives = {FakeRig::Drive(L'E', L"KESTOVA BD-R 12X")};
  rig.library.enum_drives_result = 505;
  rig.library.error_texts[505] = L"The drive list is not available";
  const std::string reason =
      "The drives could not be listed - The drive list is not available; the robot library failed "
      "in RobotLib_EnumDrives with code 505: see that the loader is switched on and its USB cable "
      "is in at both ends, then try again";
  const std::pair<std::vector<std::string>, int> cases[] = {
      {{"identify"}, 1},
      {{"drives", "assign", "E=top"}, 1},
  };
  for (const auto& [arguments, status] : cases) {
    SCOPED_TRACE(arguments.front());
    std::istringstream in;
    std::ostringstream out, err;
    KestovaCli cli(CliConsole{in, out, err, false, false, rig.pauses});
    LoaderPortList ports;
    LoaderSeams seams = rig.Seams();
    seams.ports = &ports;
    EXPECT_EQ(cli.RunOn(arguments, seams), status);
    EXPECT_NE(err.str().find("kestova: " + reason + "\n"), std::string::npos) << err.str();
  }
  // The drives were never named to the library.
  EXPECT_EQ(rig.library.CountCalls("SetRoboticDrive"), 0);
}

TEST(KestovaCliTest, DriveLettersShowUpperCase) {
  sim::VirtualLoaderConfig config;
  config.drives = {{L'e', L"KESTOVA BD-R 12X", 0}, {L'f', L"KESTOVA BD-R 12X", 1}};
  CliRig rig(k4200Model, config);
  ASSERT_EQ(rig.Run({"identify"}), 0);
  EXPECT_NE(rig.out.str().find("Drive E:   KESTOVA BD-R 12X (top)\nDrive F:   "), std::string::npos)
      << rig.out.str();
}

// "drives" alone lists the drives as identify does, and moves nothing.
TEST(KestovaCliTest, DrivesAloneListsTheDrives) {
  for (const LoaderModel* model : kModels) {
    SCOPED_TRACE(NameOf(model));
    CliRig rig(*model);
    ASSERT_EQ(rig.Run({"--json", "identify"}), 0);
    const Json identity = rig.Document();
    ASSERT_EQ(rig.Run({"identify"}), 0);
    const std::string identity_text = rig.out.str();
    ASSERT_EQ(rig.Run({"drives"}), 0);
    ASSERT_FALSE(rig.out.str().empty());
    EXPECT_EQ(identity_text.substr(identity_text.find("Drive ")), rig.out.str());
    ASSERT_EQ(rig.Run({"--json", "drives"}), 0);
    EXPECT_EQ(rig.Document()["drives"], identity["drives"]);
    EXPECT_EQ(rig.Document()["model"], identity["model"]);
    EXPECT_TRUE(rig.loader.ReceivedFrames().empty());
  }
  CliRig empty(k4200Model);
  empty.loader.state().drives.clear();
  ASSERT_EQ(empty.Run({"drives"}), 0);
  EXPECT_EQ(empty.out.str(),
            "No drive: the robot library lists none in the Kestova 4200 Series.\n");
}

// A factory restore that fails gives the loader's reason, once, and then, as the dialog does, the
// advice to switch the loader off and on: part of the factory values may have been taken.
TEST(KestovaCliTest, AFailedFactoryRestoreGivesItsReasonThenTheAdvice) {
  struct Case {
    const char* name;
    void (*fault)(sim::Faults&);
    const char* reason;
  };
  const Case cases[] = {
      {"never ready", [](sim::Faults& f) { f.never_ready = true; },
       "The loader did not finish the command - it still reported state 'B' (not a ready state) "
       "after 5 s"},
      {"an error of its own", [](sim::Faults& f) { f.sticky_error = true; },
       "The picker is jammed - service required"},
  };
  for (const LoaderModel* model : kModels) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(NameOf(model)) + ", " + c.name);
      CliRig rig(*model);
      c.fault(rig.loader.faults());
      EXPECT_EQ(rig.Run({"--yes", "offsets", "factory", "--json"}), 1);
      const std::string err = rig.err.str();
      const std::size_t reason = err.find(std::string("kestova: ") + c.reason + "\n");
      ASSERT_NE(reason, std::string::npos) << err;
      EXPECT_EQ(err.find("kestova: ", reason + 1), std::string::npos) << "told twice: " << err;
      EXPECT_NE(err.find("Calibrate Picker Positions: You may have to turn the loader off and on "
                         "again for the defaults to take effect\n",
                         reason),
                std::string::npos)
          << err;
      // The factory restore reports the offsets file, its format that of the file.
      EXPECT_EQ(rig.Document(), FailureDocument("kestova-offsets", c.reason, 1));
    }
  }
}

// --- The direct link: no robot library ---

// The robot library calls the virtual loader received (its library stays bound in these rigs, so
// that a call that slipped through would show here).
int LibraryCalls(const sim::VirtualLoader& loader) {
  int calls = 0;
  for (const sim::TraceEntry& entry : loader.Trace()) {
    if (entry.kind == sim::TraceEntry::Kind::kLibraryCall) ++calls;
  }
  return calls;
}

// The whole program as started from a shell: the binding loads no library, and the trace shows
// the USB side alone.
TEST(KestovaCliTest, DirectLinkIdentifiesTheModelWithoutTheRobotLibrary) {
  VirtualPauses pauses;
  std::istringstream in;
  std::ostringstream out, err;
  KestovaCli cli(CliConsole{in, out, err, false, false, pauses});
  TemporaryFile trace("trace.txt");
  ASSERT_EQ(cli.Run({"--virtual-loader", "4200", "--direct-link", "--trace", trace.path(),
                     "identify", "--json"},
                    ""),
            0)
      << err.str();
  EXPECT_EQ(Json::parse(out.str()), (Json{{"format", "kestova-identify"},
                                          {"version", 1},
                                          {"model", "Kestova 4200 Series"},
                                          {"virtual", true},
                                          {"channel", "direct-link"},
                                          {"single_bin", false},
                                          {"answers", true}}));
  const std::string traced = trace.Read();
  EXPECT_EQ(traced.find("RobotLib_"), std::string::npos) << traced;
  EXPECT_NE(traced.find("usb open"), std::string::npos) << traced;

  out.str("");
  ASSERT_EQ(cli.Run({"--virtual-loader", "se3", "--direct-link", "identify"}, ""), 0) << err.str();
  EXPECT_EQ(out.str(),
            "Model:     Kestova SE-3 (virtual loader, no hardware)\n"
            "Channel:   direct link (no robot library: no firmware version, no drives)\n"
            "Loader:    answers (state I)\n");

  // The device is there but the loader does not answer: the model alone is no identification.
  out.str("");
  err.str("");
  EXPECT_EQ(cli.Run({"--virtual-loader", "4200", "--virtual-fault", "silent", "--direct-link",
                     "identify"},
                    ""),
            1);
  EXPECT_EQ(out.str(),
            "Model:     Kestova 4200 Series (virtual loader, no hardware)\n"
            "Channel:   direct link (no robot library: no firmware version, no drives)\n");
  EXPECT_EQ(err.str().rfind("kestova: the loader does not answer on the direct link - Failed to "
                            "read USB port '",
                            0),
            0u)
      << err.str();

  // The way on is offered where the library does not load.
  err.str("");
  EXPECT_EQ(cli.Run({"--robot-library", "/nonexistent/libRobotLib.so", "identify"}, ""), 1);
  EXPECT_NE(err.str().find("add --direct-link"), std::string::npos) << err.str();
}

// Everything that travels over the USB link works as with the library, frame for frame, and the
// library is never called.
TEST(KestovaCliTest, DirectLinkRunsTheUsbCommandsAsTheLibraryBindingDoes) {
  for (const LoaderModel* model : kModels) {
    SCOPED_TRACE(NameOf(model));
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"offsets", "show"},
          std::vector<std::string>{"--yes", "calibrate-height"},
          std::vector<std::string>{"--yes", "offsets", "factory"}}) {
      CliRig library_rig(*model);
      ASSERT_EQ(library_rig.Run(command), 0) << library_rig.err.str();
      CliRig direct_rig(*model);
      std::vector<std::string> direct = command;
      direct.push_back("--direct-link");
      ASSERT_EQ(direct_rig.Run(direct), 0) << direct_rig.err.str();
      EXPECT_EQ(direct_rig.out.str(), library_rig.out.str());
      EXPECT_EQ(LibraryCalls(direct_rig.loader), 0);
      EXPECT_EQ(direct_rig.loader.ReceivedFrames(), library_rig.loader.ReceivedFrames());
    }
  }
}

// What needs the robot library is refused before the loader is touched: status 2 and why.
TEST(KestovaCliTest, DirectLinkRefusesWhatNeedsTheRobotLibrary) {
  for (const std::vector<std::string>& command :
       {std::vector<std::string>{"align"}, std::vector<std::string>{"clean"},
        std::vector<std::string>{"drives"},
        std::vector<std::string>{"drives", "assign", "E=top"}}) {
    SCOPED_TRACE(::testing::PrintToString(command));
    CliRig rig(k4200Model);
    std::vector<std::string> arguments = {"--virtual-loader", "4200", "--direct-link", "--yes"};
    arguments.insert(arguments.end(), command.begin(), command.end());
    EXPECT_EQ(rig.Run(arguments), 2);
    const std::string word = command.size() == 3 ? "drives assign" : command.front();
    EXPECT_EQ(rig.err.str(), "kestova: " + word +
                                 " needs the maker's robot library, which --direct-link does "
                                 "not load\n");
    EXPECT_TRUE(rig.loader.Trace().empty());
  }
}

// No device, two devices, and the one --port names.
TEST(KestovaCliTest, DirectLinkFindsExactlyOneLoaderDevice) {
  CliRig unplugged(k4200Model);
  unplugged.loader.faults().unplugged = true;
  EXPECT_EQ(unplugged.Run({"--direct-link", "identify"}), 3);
  EXPECT_EQ(unplugged.err.str().rfind("kestova: No loader found on the direct link: no USB device "
                                      "of vendor 0F25 with product 0033 (SE-3) or 0036 (4200 "
                                      "series) is present - ",
                                      0),
            0u)
      << unplugged.err.str();

  sim::VirtualLoaderConfig second_config;
  second_config.serial = L"KV00B7654321";
  CliRig rig(k4200Model);
  sim::VirtualLoader second(k4200Model, rig.pauses, second_config);
  TwoLoaderBus both(rig.loader.Bus(), second.Bus());
  rig.bus = &both;
  const std::wstring first_path = rig.loader.DevicePath();
  const std::wstring second_path = second.DevicePath();

  EXPECT_EQ(rig.Run({"--direct-link", "offsets", "show"}), 3);
  EXPECT_EQ(rig.err.str(),
            "kestova: Multiple loaders detected. Only one at a time is allowed - "
            "the loader devices present are: " +
                ToUtf8(first_path) + "; " + ToUtf8(second_path) +
                ". Choose one with --port PATH\n");
  EXPECT_TRUE(rig.out.str().empty());

  // By its path (in any letter case) or by its device node: the second one, and only it, answers.
  for (const std::string& port : {ToUtf8(second_path), std::string("/dev/usb/lp1")}) {
    SCOPED_TRACE(port);
    std::string upper = port;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    rig.loader.ClearTrace();
    second.ClearTrace();
    ASSERT_EQ(rig.Run({"--direct-link", "--port", port == "/dev/usb/lp1" ? port : upper, "offsets",
                       "show"}),
              0)
        << rig.err.str();
    EXPECT_NE(rig.out.str().find("Right Bin:  3\n"), std::string::npos) << rig.out.str();
    EXPECT_TRUE(rig.loader.Trace().empty());
    EXPECT_FALSE(second.Trace().empty());
  }

  EXPECT_EQ(rig.Run({"--direct-link", "--port", "/dev/usb/lp7", "identify"}), 3);
  EXPECT_EQ(rig.err.str(),
            "kestova: No loader found on the direct link at '/dev/usb/lp7'; the "
            "loader devices present are: " +
                ToUtf8(first_path) + "; " + ToUtf8(second_path) + "\n");
}

// After the firmware the version cannot be read: the loader answering again is the confirmation.
TEST(KestovaCliTest, DirectLinkFirmwareIsConfirmedByTheLoaderAnsweringAgain) {
  const testing_support::TempDirectory folder;
  const std::string firmware =
      WriteFirmwareFile(folder.path(), "K42.fzp", "KESTOVA-FIRMWARE-VERSION: 9.87\n").string();
  CliRig rig(k4200Model);
  const auto before = rig.pauses.Now();
  ASSERT_EQ(rig.Run({"--direct-link", "--yes", "firmware", firmware}), 0) << rig.err.str();
  EXPECT_EQ(rig.out.str(), "Firmware sent; the loader answers again\n");
  EXPECT_GE(rig.pauses.Now() - before, std::chrono::milliseconds(30000));
  EXPECT_EQ(rig.loader.state().firmware_version, L"9.87");
  EXPECT_EQ(LibraryCalls(rig.loader), 0);
  ASSERT_EQ(rig.Run({"--direct-link", "--yes", "--json", "firmware", firmware}), 0);
  EXPECT_EQ(rig.Document(), (Json{{"format", "kestova-firmware"},
                                  {"version", 1},
                                  {"model", "Kestova 4200 Series"},
                                  {"channel", "direct-link"},
                                  {"sent", true}}));

  // A loader that takes the file and then says nothing more.
  CliRig silent(k4200Model);
  silent.loader.faults().silent = true;
  EXPECT_EQ(silent.Run({"--direct-link", "--yes", "firmware", firmware}), 1);
  EXPECT_NE(silent.err.str().find("\nkestova: Firmware sent, but the loader does not answer after "
                                  "the update - Failed to read USB port 'virtual USB port 1' - "),
            std::string::npos)
      << silent.err.str();
}

// The loader's error codes get texts of our own where no library can give them.
TEST(KestovaCliTest, DirectLinkNamesLoaderErrorsFromItsOwnTable) {
  EXPECT_EQ(DirectLinkErrorText(527), L"No valid status packet from the loader");
  EXPECT_EQ(DirectLinkErrorText(0), L"The loader did not finish the command and reports no error");
  EXPECT_EQ(DirectLinkErrorText(37), L"Loader error 37");

  // A disc-height calibration with both input bins empty: the loader's code reaches the operator.
  sim::VirtualLoaderConfig config;
  config.right_bin_discs = 0;
  config.left_bin_discs = 0;
  CliRig rig(k4200Model, config);
  EXPECT_EQ(rig.Run({"--direct-link", "--yes", "calibrate-height"}), 1);
  EXPECT_TRUE(rig.err.str().ends_with("\nkestova: Loader error 20\n")) << rig.err.str();
  EXPECT_EQ(LibraryCalls(rig.loader), 0);
}

}  // namespace
}  // namespace kestova::testing
