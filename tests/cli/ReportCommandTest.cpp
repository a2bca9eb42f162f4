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

#include "binding/TraceLog.h"
#include "binding/TracingRobotLibrary.h"
#include "binding/TracingUsbPrintBus.h"
#include "cli/KestovaCli.h"
#include "cli/ReportCommand.h"
#include "fixtures/IsolatedRegistry.h"
#include "fixtures/TempDirectory.h"
#include "fixtures/VirtualPauses.h"
#include "platform/HostPath.h"
#include "sim/VirtualLoader.h"
#include "usb/LoaderPort.h"

#ifndef _WIN32
#include <archive.h>
#include <archive_entry.h>
#include <stdlib.h>

#include "binding/LastTrace.h"
#endif

namespace kestova::testing {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using sim::LoaderModel;

// The console program on a virtual loader whose every call and transfer is traced to a file of
// the test's own, as the binding traces them.
struct ReportRig {
  explicit ReportRig(LoaderModel model)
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

#ifndef _WIN32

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

void WriteFile(const fs::path& file, const std::string& text) { std::ofstream(file) << text; }

TEST(ReportCommandTest, TheArchiveHoldsEveryPartAndTheLookMovesNothing) {
  ReportRig rig(LoaderModel::k4200);
  ASSERT_EQ(rig.Run({"--yes", "drives", "assign", "E=bottom", "F=top"}), cli_exit::kDone)
      << rig.err.str();
  const fs::path last_trace = rig.work.path() / "align-trace.txt";
  WriteFile(last_trace, "T ms RobotLib_SystemAction(0x520001, 768) -> 0\n");
  RememberLastTrace(PathFromFs(last_trace));
  const std::size_t trace_before = rig.TraceText().size();

  const fs::path file = rig.work.path() / "support.tar.gz";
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
  EXPECT_EQ(report["program"]["platform"]["system"], "Linux");
  EXPECT_EQ(report["robot_library"]["in_use"], "none: the virtual loader stands in for it");
  EXPECT_EQ(report["robot_library"]["file"], "libRobotLib.so");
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
  const fs::path file = work.path() / "r.tar.gz";
  ASSERT_EQ(cli.Run({"--virtual-loader", "4200", "--trace", report_trace.string(), "report",
                     file.string()},
                    ""),
            cli_exit::kDone)
      << err.str();
  EXPECT_EQ(LastTrace(), PathFromFs(show_trace));
  std::ifstream shown(show_trace);
  const std::string show_text{std::istreambuf_iterator<char>(shown),
                              std::istreambuf_iterator<char>()};
  EXPECT_NE(show_text.find("usb read"), std::string::npos) << show_text;
  EXPECT_EQ(ReadArchive(file).at("r/last-trace.txt"), show_text);
  EXPECT_GT(fs::file_size(report_trace), 0u);
}

// What a technician finds of the last trace: none kept, one kept whose file has gone since.
TEST(ReportCommandTest, ALastTraceThatWasNotKeptOrHasGoneIsSaidSo) {
  ReportRig rig(LoaderModel::kSe3);
  const fs::path file = rig.work.path() / "r.tar.gz";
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
  ReportRig rig(LoaderModel::k4200);
  const std::string user = "kestova-report-tester";
  const fs::path home = rig.work.path() / "home" / user;
  fs::create_directories(home / "traces");
  const ScopedVariable home_variable("HOME", home.string());
  const ScopedVariable user_variable("USER", user);
  const ScopedVariable logname_variable("LOGNAME", user);
  const ScopedVariable store_variable(
      "KESTOVA_REGISTRY_DIR", (home / ".config" / "kestova-utilities" / "registry").string());
  const fs::path last_trace = home / "traces" / "firmware.txt";
  WriteFile(last_trace, "T ms usb open " + (home / "firmware.fzp").string() + " for " + user +
                            "\nT ms " + user + "'s firmware\n");
  RememberLastTrace(PathFromFs(last_trace));

  const fs::path file = home / (user + ".tar.gz");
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
  EXPECT_EQ(report["settings"]["store"], "~/.config/kestova-utilities/registry");
  EXPECT_EQ(report["last_trace"]["file"], "~/traces/firmware.txt");
  EXPECT_EQ(files.at("<user>/last-trace.txt"),
            "T ms usb open ~/firmware.fzp for <user>\nT ms <user>'s firmware\n");
}

TEST(ReportCommandTest, WithoutAFileTheArchiveIsNamedForTheTimeInTheCurrentFolder) {
  EXPECT_EQ(DefaultReportName(std::chrono::system_clock::time_point(
                std::chrono::seconds(2 * 86400 + 3 * 3600 + 4 * 60 + 5))),
            "kestova-report-19700103-030405.tar.gz");
  ReportRig rig(LoaderModel::k4200);
  const fs::path before = fs::current_path();
  fs::current_path(rig.work.path());
  const int status = rig.Run({"report"});
  fs::current_path(before);
  ASSERT_EQ(status, cli_exit::kDone) << rig.err.str();
  EXPECT_EQ(rig.out.str(),
            "Support report written to kestova-report-19700101-000000.tar.gz (report.json, "
            "status.txt)\n");
  EXPECT_EQ(ReadArchive(rig.work.path() / "kestova-report-19700101-000000.tar.gz").size(), 2u);
}

// A report that cannot be written fails, names the file, and leaves nothing half written.
TEST(ReportCommandTest, AnArchiveThatCannotBeWrittenFailsAndLeavesNothing) {
  ReportRig rig(LoaderModel::k4200);
  const fs::path file = rig.work.path() / "no-such-folder" / "r.tar.gz";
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

#else

TEST(ReportCommandTest, IsRefusedOnWindowsBeforeTheLoaderIsLookedFor) {
  ReportRig rig(LoaderModel::k4200);
  EXPECT_EQ(rig.Run({"report"}), cli_exit::kUsage);
  EXPECT_EQ(rig.err.str(), std::string("kestova: ") + cli_text::kReportNotOnWindows + "\n");
  EXPECT_EQ(rig.TraceText(), "");
}

#endif

}  // namespace
}  // namespace kestova::testing
