// kestova report on the virtual loader: the archive's parts, that nothing moves, and that no home
// folder or user name leaves the machine in it.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "binding/LastTrace.h"
#include "binding/TraceLog.h"
#include "binding/TracingRobotLibrary.h"
#include "binding/TracingUsbPrintBus.h"
#include "cli/KestovaCli.h"
#include "cli/ReportCommand.h"
#include "cli/ReportFacts.h"
#include "fixtures/IsolatedRegistry.h"
#include "fixtures/TempDirectory.h"
#include "fixtures/VirtualPauses.h"
#include "platform/HostPath.h"
#include "sim/VirtualLoader.h"
#include "usb/LoaderPort.h"

#ifdef _WIN32
#include "fixtures/ZipReader.h"
#else
#include <archive.h>
#include <archive_entry.h>
#include <stdlib.h>
#endif

namespace kestova::testing {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// The console program on a virtual loader whose every call and transfer is traced to a file of
// the test's own, as the binding traces them.
struct ReportRig {
  explicit ReportRig(const LoaderModel& model)
      : loader(model, pauses),
        trace(PathFromFs(work.path() / "rig-trace.txt"), pauses),
        library(loader.Library(), trace),
        bus(loader.Bus(), trace) {}

  int Run(const std::vector<std::string>& arguments) {
    out.str("");
    err.str("");
    KestovaCli cli(CliConsole{in, out, err, false, false, pauses,
                              [] { return std::chrono::system_clock::time_point(); }, nullptr});
    LoaderPortList ports;
    return cli.RunOn(arguments, {&library, &pauses, &bus, &ports});
  }

  std::string TraceText() const {
    std::ifstream file(work.path() / "rig-trace.txt");
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  }

  IsolatedRegistry registry;
  testing_support::TempDirectory work;
  VirtualPauses pauses;
  sim::VirtualLoader loader;
  TraceLog trace;
  TracingRobotLibrary library;
  TracingUsbPrintBus bus;
  std::istringstream in;
  std::ostringstream out;
  std::ostringstream err;
};

// The report's archive, with the suffix of this host's kind ("support.tar.gz", "support.zip").
fs::path ArchiveIn(const fs::path& folder, const std::string& name) {
  return folder / (name + kReportArchiveSuffix);
}

#ifdef _WIN32

// The files of a ZIP archive, by name, its folders left out.
std::map<std::string, std::string> ReadArchive(const fs::path& file) {
  std::map<std::string, std::string> files;
  const auto entries = ReadZip(file.string());
  EXPECT_TRUE(entries) << file;
  if (!entries) return files;
  for (const auto& [name, entry] : *entries) {
    if (!entry.folder) files[name] = entry.content;
  }
  return files;
}

// Sets an environment variable for as long as the object lives.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    _putenv_s(name, value.c_str());
  }
  ~ScopedVariable() { _putenv_s(name_, old_ ? old_->c_str() : ""); }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

#else

// The files of a gzip-compressed tar archive, by name.
std::map<std::string, std::string> ReadArchive(const fs::path& file) {
  std::map<std::string, std::string> files;
  archive* in = archive_read_new();
  archive_read_support_filter_gzip(in);
  archive_read_support_format_tar(in);
  EXPECT_EQ(archive_read_open_filename(in, file.c_str(), 10240), ARCHIVE_OK) << file;
  archive_entry* entry = nullptr;
  while (archive_read_next_header(in, &entry) == ARCHIVE_OK) {
    std::string content(static_cast<std::size_t>(archive_entry_size(entry)), '\0');
    EXPECT_EQ(archive_read_data(in, content.data(), content.size()),
              static_cast<la_ssize_t>(content.size()));
    files[archive_entry_pathname(entry)] = content;
  }
  archive_read_free(in);
  return files;
}

// Sets an environment variable for as long as the object lives.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedVariable() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

#endif

// Byte for byte, as the report keeps a trace's bytes.
void WriteFile(const fs::path& file, const std::string& text) {
  std::ofstream(file, std::ios::binary) << text;
}

TEST(ReportCommandTest, TheArchiveHoldsEveryPartAndTheLookMovesNothing) {
  ReportRig rig(k4200Model);
  ASSERT_EQ(rig.Run({"--yes", "drives", "assign", "E=bottom", "F=top"}), cli_exit::kDone)
      << rig.err.str();
  const fs::path last_trace = rig.work.path() / "align-trace.txt";
  WriteFile(last_trace, "T ms RobotLib_SystemAction(0x520001, 768) -> 0\n");
  RememberLastTrace(PathFromFs(last_trace));
  const std::size_t trace_before = rig.TraceText().size();

  const fs::path file = ArchiveIn(rig.work.path(), "support");
  ASSERT_EQ(rig.Run({"--virtual-loader", "4200", "--json", "report", file.string()}),
            cli_exit::kDone)
      << rig.err.str();
  const Json summary = Json::parse(rig.out.str());
  EXPECT_EQ(summary["parts"], Json::parse(R"(["report.json", "status.txt", "last-trace.txt"])"));
  EXPECT_EQ(summary["loader_answered"], true);

  // Nothing that moves the robot or reaches the loader's device with a command: one look.
  const std::string traffic = rig.TraceText().substr(trace_before);
  for (const char* moving : {"SystemAction", "OpenCloseDrive", "SetRoboticDrive", "usb write"}) {
    EXPECT_EQ(traffic.find(moving), std::string::npos) << moving << " in\n" << traffic;
  }
  EXPECT_NE(traffic.find("RobotLib_GetRobotStatus"), std::string::npos) << traffic;

  std::map<std::string, std::string> files = ReadArchive(file);
  ASSERT_EQ(files.size(), 3u);
  const Json report = Json::parse(files.at("support/report.json"));
  EXPECT_EQ(report["format"], "kestova-support-report");
  EXPECT_EQ(report["made"], "1970-01-01T00:00:00Z");
  EXPECT_FALSE(report["program"]["version"].get<std::string>().empty());
  EXPECT_EQ(report["program"]["platform"]["system"],
            kThisHost == ProgramHost::kWindows ? "Windows" : "Linux");
  EXPECT_FALSE(report["program"]["platform"]["release"].get<std::string>().empty());
  EXPECT_FALSE(report["program"]["platform"]["machine"].get<std::string>().empty());
  EXPECT_EQ(report["robot_library"]["in_use"], "none: the virtual loader stands in for it");
  EXPECT_EQ(report["robot_library"]["file"],
            kThisHost == ProgramHost::kWindows ? "RobotLib.dll" : "libRobotLib.so");
  EXPECT_EQ(report["loader"]["model"], "Kestova 4200 Series");
  EXPECT_EQ(report["loader"]["firmware"], "4.21");
  EXPECT_EQ(report["loader"]["robot"]["state"], "ready");
  EXPECT_EQ(report["loader"]["status_packet"]["answered"], true);
  EXPECT_EQ(report["usb"]["vendor_id"], "0f25");
  EXPECT_NE(report["usb"]["loader_port"]["path"].get<std::string>().find("vid_0f25&pid_0036"),
            std::string::npos);
  EXPECT_TRUE(report["usb"]["devices"].is_array());
  const Json drives = report["settings"]["current_user"]["Kestova 4200 Series"];
  EXPECT_EQ(drives["Drive00"], "F: KESTOVA BD-R 12X");
  EXPECT_EQ(drives["Drive01"], "E: KESTOVA BD-R 12X");
  EXPECT_TRUE(report["settings"]["current_user"]["Kestova SE-3"].is_null());
  EXPECT_EQ(report["last_trace"]["kept"], true);
  EXPECT_EQ(files.at("support/last-trace.txt"), "T ms RobotLib_SystemAction(0x520001, 768) -> 0\n");
  EXPECT_NE(files.at("support/status.txt").find("Loader:    state I (ready)"), std::string::npos)
      << files.at("support/status.txt");
}

// The report is what a service desk asks for when the tool finds no loader: it is written all
// the same, with the detection's own words, and the run succeeds.
TEST(ReportCommandTest, WithNoLoaderFoundTheReportIsWrittenWithTheDetectionsWords) {
  struct Case {
    const char* name;
    std::vector<std::string> options;
    std::string detection;  // how the detection's text begins
  };
  const Case cases[] = {
      {"robot library", {}, "Failed to find any robots - "},
      {"direct link", {"--direct-link"}, "No loader found on the direct link: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReportRig rig(k4200Model);
    rig.loader.faults().unplugged = true;
    if (c.options.empty()) rig.loader.faults().library_failure = 4;
    const fs::path file = rig.work.path() / "support.tar.gz";
    std::vector<std::string> arguments = c.options;
    arguments.insert(arguments.end(), {"report", file.string()});

    ASSERT_EQ(rig.Run(arguments), cli_exit::kDone) << rig.err.str();

    EXPECT_NE(rig.out.str().find("Support report written to " + file.string()), std::string::npos)
        << rig.out.str();
    EXPECT_NE(rig.out.str().find("No loader was found: " + c.detection), std::string::npos)
        << rig.out.str();
    std::map<std::string, std::string> files = ReadArchive(file);
    const Json report = Json::parse(files.at("support/report.json"));
    EXPECT_EQ(report["loader"]["found"], false);
    EXPECT_EQ(report["loader"]["failure"].get<std::string>().rfind(c.detection, 0), 0u)
        << report["loader"];
    EXPECT_TRUE(report["usb"]["loader_port"].is_null());
    EXPECT_TRUE(report["usb"]["devices"].is_array());
    EXPECT_EQ(files.at("support/status.txt").rfind("No loader was found: " + c.detection, 0), 0u);
  }
  // Any other command still ends without a loader, as before.
  ReportRig rig(k4200Model);
  rig.loader.faults().unplugged = true;
  EXPECT_EQ(rig.Run({"--direct-link", "identify"}), cli_exit::kNoLoader);
}

// Without the robot library the report looks on the direct link (of this machine's own bus) and
// says why; any other command still ends at the library.
TEST(ReportCommandTest, WithoutTheRobotLibraryTheReportLooksOnTheDirectLinkAndSaysWhy) {
  IsolatedRegistry registry;
  testing_support::TempDirectory work;
  const fs::path file = work.path() / "support.tar.gz";
  const std::string missing = (work.path() / "libRobotLib.so").string();
  VirtualPauses pauses;
  std::istringstream in;
  std::ostringstream out;
  std::ostringstream err;
  KestovaCli cli(CliConsole{in, out, err, false, false, pauses,
                            [] { return std::chrono::system_clock::time_point(); }, nullptr});

  ASSERT_EQ(cli.Run({"--robot-library", missing, "report", file.string()}, "kestova"),
            cli_exit::kDone)
      << err.str();

  const Json report = Json::parse(ReadArchive(file).at("support/report.json"));
  EXPECT_EQ(report["robot_library"]["in_use"],
            "none: it did not load, so the direct link was used");
  // The path as the report shows it: the home folder (where Windows keeps the temporary
  // folder) is replaced, so the file's name is what stands for it.
  const std::string load_failure = report["robot_library"]["load_failure"].get<std::string>();
  EXPECT_NE(load_failure.find("Cannot load the robot library"), std::string::npos) << load_failure;
  EXPECT_NE(load_failure.find(fs::path(missing).filename().string()), std::string::npos)
      << load_failure;
  EXPECT_EQ(cli.Run({"--robot-library", missing, "identify"}, "kestova"), cli_exit::kFailure);
}

// The whole program: a traced command leaves its trace's file for the report, and the report,
// traced too, takes that trace and keeps it as the last one.
TEST(ReportCommandTest, TheReportTakesTheTraceOfTheCommandBeforeIt) {
  IsolatedRegistry registry;
  testing_support::TempDirectory work;
  VirtualPauses pauses;
  std::istringstream in;
  std::ostringstream out, err;
  KestovaCli cli(CliConsole{in, out, err, false, false, pauses});
  const fs::path show_trace = work.path() / "show.txt";
  const fs::path report_trace = work.path() / "report-run.txt";
  ASSERT_EQ(
      cli.Run({"--virtual-loader", "4200", "--trace", show_trace.string(), "offsets", "show"}, ""),
      cli_exit::kDone)
      << err.str();
  EXPECT_EQ(LastTrace(), PathFromFs(show_trace));
  const fs::path file = ArchiveIn(work.path(), "r");
  ASSERT_EQ(cli.Run({"--virtual-loader", "4200", "--trace", report_trace.string(), "report",
                     file.string()},
                    ""),
            cli_exit::kDone)
      << err.str();
  EXPECT_EQ(LastTrace(), PathFromFs(show_trace));
  std::ifstream shown(show_trace, std::ios::binary);
  const std::string show_text{std::istreambuf_iterator<char>(shown),
                              std::istreambuf_iterator<char>()};
  EXPECT_NE(show_text.find("usb read"), std::string::npos) << show_text;
  EXPECT_EQ(ReadArchive(file).at("r/last-trace.txt"), show_text);
  EXPECT_GT(fs::file_size(report_trace), 0u);
}

// What a technician finds of the last trace: none kept, one kept whose file has gone since.
TEST(ReportCommandTest, ALastTraceThatWasNotKeptOrHasGoneIsSaidSo) {
  ReportRig rig(kSe3Model);
  const fs::path file = ArchiveIn(rig.work.path(), "r");
  ASSERT_EQ(rig.Run({"report", file.string()}), cli_exit::kDone) << rig.err.str();
  std::map<std::string, std::string> files = ReadArchive(file);
  EXPECT_EQ(files.count("r/last-trace.txt"), 0u);
  Json trace = Json::parse(files.at("r/report.json"))["last_trace"];
  EXPECT_EQ(trace["kept"], false);
  EXPECT_EQ(trace["why"], "no command has been run with --trace FILE");

  RememberLastTrace(PathFromFs(rig.work.path() / "removed-trace.txt"));
  ASSERT_EQ(rig.Run({"report", file.string()}), cli_exit::kDone) << rig.err.str();
  files = ReadArchive(file);
  EXPECT_EQ(files.count("r/last-trace.txt"), 0u);
  trace = Json::parse(files.at("r/report.json"))["last_trace"];
  EXPECT_EQ(trace["kept"], false);
  EXPECT_EQ(trace["why"], "the file is not there any more");
}

// Every file of the archive, its names included, without the home folder or the user name, though
// the settings store, the last trace and the archive itself lie in the home folder and the trace
// names both.
TEST(ReportCommandTest, NoHomeFolderOrUserNameLeavesInTheArchive) {
  ReportRig rig(k4200Model);
  const std::string user = "kestova-report-tester";
  const fs::path home = rig.work.path() / "home" / user;
  fs::create_directories(home / "traces");
  const bool windows = kThisHost == ProgramHost::kWindows;
  const ScopedVariable home_variable(windows ? "USERPROFILE" : "HOME", home.string());
  const ScopedVariable user_variable(windows ? "USERNAME" : "USER", user);
  const ScopedVariable logname_variable(windows ? "HOMEPATH" : "LOGNAME", windows ? "" : user);
  const ScopedVariable store_variable(
      "KESTOVA_REGISTRY_DIR", (home / ".config" / "kestova-utilities" / "registry").string());
  const fs::path last_trace = home / "traces" / "firmware.txt";
  WriteFile(last_trace, "T ms usb open " + (home / "firmware.fzp").string() + " for " + user +
                            "\nT ms " + user + "'s firmware\n");
  RememberLastTrace(PathFromFs(last_trace));

  const fs::path file = ArchiveIn(home, user);
  ASSERT_EQ(rig.Run({"report", file.string()}), cli_exit::kDone) << rig.err.str();

  const std::map<std::string, std::string> files = ReadArchive(file);
  ASSERT_EQ(files.size(), 3u);
  for (const auto& [name, content] : files) {
    SCOPED_TRACE(name);
    for (const std::string& secret : {home.string(), user}) {
      EXPECT_EQ(name.find(secret), std::string::npos);
      EXPECT_EQ(content.find(secret), std::string::npos) << content;
    }
  }
  const Json report = Json::parse(files.at("<user>/report.json"));
  const std::string separator(1, static_cast<char>(fs::path::preferred_separator));
  if (!windows) {
    EXPECT_EQ(report["settings"]["store"], "~/.config/kestova-utilities/registry");
  }
  EXPECT_EQ(report["last_trace"]["file"], "~" + separator + "traces" + separator + "firmware.txt");
  EXPECT_EQ(files.at("<user>/last-trace.txt"),
            "T ms usb open ~" + separator + "firmware.fzp for <user>\nT ms <user>'s firmware\n");
}

TEST(ReportCommandTest, WithoutAFileTheArchiveIsNamedForTheTimeInTheCurrentFolder) {
  EXPECT_EQ(DefaultReportName(std::chrono::system_clock::time_point(
                std::chrono::seconds(2 * 86400 + 3 * 3600 + 4 * 60 + 5))),
            std::string("kestova-report-19700103-030405") + kReportArchiveSuffix);
  ReportRig rig(k4200Model);
  const fs::path before = fs::current_path();
  fs::current_path(rig.work.path());
  const int status = rig.Run({"report"});
  fs::current_path(before);
  ASSERT_EQ(status, cli_exit::kDone) << rig.err.str();
  EXPECT_EQ(rig.out.str(), std::string("Support report written to kestova-report-19700101-000000") +
                               kReportArchiveSuffix + " (report.json, status.txt)\n");
  EXPECT_EQ(ReadArchive(ArchiveIn(rig.work.path(), "kestova-report-19700101-000000")).size(), 2u);
}

// A report that cannot be written fails, names the file, and leaves nothing half written.
TEST(ReportCommandTest, AnArchiveThatCannotBeWrittenFailsAndLeavesNothing) {
  ReportRig rig(k4200Model);
  const fs::path file = ArchiveIn(rig.work.path() / "no-such-folder", "r");
  EXPECT_EQ(rig.Run({"report", file.string()}), cli_exit::kFailure);
  EXPECT_NE(rig.err.str().find("kestova: cannot write the report '" + file.string() + "'"),
            std::string::npos)
      << rig.err.str();
  EXPECT_FALSE(fs::exists(file.parent_path()));
  for (const fs::directory_entry& entry : fs::directory_iterator(rig.work.path())) {
    EXPECT_EQ(entry.path().filename(), "rig-trace.txt");
  }
  EXPECT_TRUE(rig.out.str().empty()) << rig.out.str();
}

TEST(ReportCommandTest, HomeFoldersAndUserNamesAreHiddenWhereTheyStandAlone) {
  const PrivateNames names{{"/home/al", "/srv/home/al"}, {"al", "al-x"}};
  const struct {
    const char* text;
    const char* hidden;
  } cases[] = {
      {"/home/al/trace.txt", "~/trace.txt"},
      {"/srv/home/al", "~"},
      {"\"/home/al\"", "\"~\""},
      // Another user's home that begins with the same letters is none of this user's; a folder
      // beside the home is not the home, though the user's name in it is hidden still.
      {"/home/alice/x", "/home/alice/x"},
      {"/home/al.bak/x", "/home/<user>.bak/x"},
      // Words that hold the name are other words.

      {"al also salt al-x al.", "<user> also salt <user> <user>."},
      {"user=al,al-x", "user=<user>,<user>"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HidePrivateNames(c.text, names), c.hidden) << c.text;
  }
}

}  // namespace
}  // namespace kestova::testing
