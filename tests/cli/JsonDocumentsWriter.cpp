// Every kind of JSON document the console program writes, from runs on the virtual loader of both
// models, on the direct link, with the loader's and the library's faults, stopped, held by another
// program, and failed: each is written into the folder KESTOVA_JSON_DOCUMENTS names as
// <schema>--<case>.json (the offsets file and the support report's archive beside them), where
// SchemaTest.py holds each against docs/schemas/<schema>.schema.json. The schema each run's
// document belongs to is this table's, not the program's.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "cli/KestovaCli.h"
#include "fixtures/FirmwareFile.h"
#include "fixtures/IsolatedRegistry.h"
#include "fixtures/SessionRigs.h"
#include "fixtures/TempDirectory.h"
#include "fixtures/VirtualPauses.h"
#include "platform/ConsoleInterrupts.h"
#include "platform/LoaderLock.h"
#include "sim/VirtualLoader.h"
#include "usb/UsbPrintBus.h"

namespace kestova::testing {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

fs::path DocumentsFolder() {
  const char* folder = std::getenv("KESTOVA_JSON_DOCUMENTS");
  return folder != nullptr ? fs::path(folder) : fs::path();
}

// A saved offsets file with every offset one more, for a restore that changes each.
void WriteChangedOffsets(const std::string& saved, const std::string& changed) {
  Json document = Json::parse(std::ifstream(saved));
  for (auto& [position, offset] : document["offsets"].items()) offset = offset.get<int>() + 1;
  std::ofstream(changed) << document.dump(2);
}

// The loader's bus, asking the command to stop once the first offset is written.
class StopAtFirstOffset final : public UsbPrintBus {
 public:
  explicit StopAtFirstOffset(UsbPrintBus& inner) : inner_(inner) {}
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
    if (length == 8 && data[2] == kSetParameter) stop.Request();
    return inner_.Write(handle, data, length, bytes_written, timeout_ms);
  }
  WindowsErrorCode Read(UsbHandle handle, std::uint8_t* buffer, std::uint32_t length,
                        std::uint32_t* bytes_read, std::uint32_t timeout_ms) override {
    return inner_.Read(handle, buffer, length, bytes_read, timeout_ms);
  }
  bool Close(UsbHandle handle) override { return inner_.Close(handle); }

  StopFlag stop;

 private:
  UsbPrintBus& inner_;
};

class JsonDocumentsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = DocumentsFolder();
    ASSERT_FALSE(folder_.empty()) << "KESTOVA_JSON_DOCUMENTS names no folder";
    fs::create_directories(folder_);
  }

  // Writes standard output, which must be one JSON document, as the schema's case.
  void Keep(const std::string& schema, const std::string& name, const std::string& out) {
    const Json document = Json::parse(out);  // throws unless one document
    std::ofstream(folder_ / (schema + "--" + name + ".json")) << document.dump(2) << '\n';
  }

  // One run of the console program on `rig` with --json, its exit status as expected, kept.
  void Run(CliRig& rig, const std::string& schema, const std::string& name,
           std::vector<std::string> arguments, int exit_status) {
    SCOPED_TRACE(schema + "--" + name);
    arguments.insert(arguments.begin(), "--json");
    EXPECT_EQ(rig.Run(arguments), exit_status) << rig.err.str();
    Keep(schema, name, rig.out.str());
  }

  fs::path folder_;
  IsolatedRegistry registry_;
  testing_support::TempDirectory work_;
};

TEST_F(JsonDocumentsTest, WhatEachCommandReports) {
  for (const LoaderModel* model : {&k4200Model, &kSe3Model}) {
    const std::string m = model == &kSe3Model ? "se3" : "4200";
    CliRig rig(*model);
    Run(rig, "identify", m, {"identify"}, 0);
    Run(rig, "identify", m + "-direct-link", {"--direct-link", "identify"}, 0);
    Run(rig, "drives", m, {"drives"}, 0);
    Run(rig, "offsets-show", m, {"offsets", "show"}, 0);
    Run(rig, "offsets-show", m + "-direct-link", {"--direct-link", "offsets", "show"}, 0);
    const std::string saved = (work_.path() / ("saved-" + m + ".json")).string();
    Run(rig, "offsets-save", m, {"offsets", "save", saved}, 0);
    fs::copy_file(saved, folder_ / ("offsets-file--" + m + ".json"));
    Run(rig, "offsets-restore", m + "-unchanged", {"--yes", "offsets", "restore", saved}, 0);
    Run(rig, "offsets-factory", m, {"--yes", "offsets", "factory"}, 0);
    const std::string changed = (work_.path() / ("changed-" + m + ".json")).string();
    WriteChangedOffsets(saved, changed);
    Run(rig, "offsets-restore", m + "-changed", {"--yes", "offsets", "restore", changed}, 0);
    for (const char* service : {"align", "clean", "calibrate-height"}) {
      Run(rig, service, m, {"--yes", service}, 0);
    }
    Run(rig, "status", m, {"status"}, 0);
    Run(rig, "status", m + "-direct-link", {"--direct-link", "status"}, 0);
    const std::vector<std::string> places = m == "se3"
                                                ? std::vector<std::string>{"E=robotic"}
                                                : std::vector<std::string>{"E=bottom", "F=top"};
    std::vector<std::string> assign{"drives", "assign"};
    assign.insert(assign.end(), places.begin(), places.end());
    Run(rig, "drives-assign", m, assign, 0);
    const std::string firmware =
        WriteFirmwareFile(work_.path(), "K42_421.fzp", std::string(64, '\x5a')).string();
    Run(rig, "firmware", m, {"--yes", "firmware", firmware}, 0);
    Run(rig, "firmware", m + "-direct-link", {"--yes", "--direct-link", "firmware", firmware}, 0);
  }
}

TEST_F(JsonDocumentsTest, WhatTheLoadersFaultsLeave) {
  CliRig rig(k4200Model);
  rig.loader.faults().sticky_error = true;  // an error code of the loader's own, and its text
  Run(rig, "status", "loader-error", {"status"}, 0);
  rig.loader.faults() = {};
  rig.loader.faults().library_failure = 5;
  Run(rig, "status", "library-fails", {"status"}, 1);
  Run(rig, "identify", "library-fails", {"identify"}, 1);
  // A damaged packet on the USB link: the robot library still answers.
  rig.loader.faults() = {};
  rig.loader.faults().corrupt_checksum = true;
  Run(rig, "status", "no-packet", {"status"}, 1);
  Run(rig, "offsets-show", "no-packet", {"offsets", "show"}, 1);
  Run(rig, "calibrate-height", "no-packet", {"--yes", "calibrate-height"}, 1);
  rig.loader.faults() = {};
  sim::VirtualLoaderConfig none;
  none.robot_count = 0;
  CliRig empty(k4200Model, none);
  Run(empty, "status", "no-loader", {"status"}, 3);

  // A restore of the other model's offsets is refused before anything is sent.
  CliRig se3(kSe3Model);
  const std::string saved = (work_.path() / "se3.json").string();
  ASSERT_EQ(se3.Run({"offsets", "save", saved}), 0);
  Run(rig, "offsets-restore", "other-model", {"--yes", "offsets", "restore", saved}, 2);
}

// What a restore stopped between two positions reports.
TEST_F(JsonDocumentsTest, WhatAStoppedRestoreReports) {
  CliRig rig(k4200Model);
  const std::string saved = (work_.path() / "saved.json").string();
  const std::string changed = (work_.path() / "changed.json").string();
  ASSERT_EQ(rig.Run({"offsets", "save", saved}), 0);
  WriteChangedOffsets(saved, changed);
  StopAtFirstOffset bus(rig.loader.Bus());
  rig.bus = &bus;
  rig.stop = &bus.stop;
  Run(rig, "offsets-restore", "stopped", {"--yes", "offsets", "restore", changed}, 130);
}

// The support report: what --json says of it, and the report.json of its archive.
TEST_F(JsonDocumentsTest, WhatTheReportWrites) {
#ifdef _WIN32
  const std::string suffix = ".zip";
#else
  const std::string suffix = ".tar.gz";
#endif
  const std::string archive = (folder_ / ("support-report--4200" + suffix)).string();
  CliRig rig(k4200Model);
  Run(rig, "report", "4200", {"report", archive}, 0);
  // What a service desk asks for when the tool cannot find the loader.
  CliRig unplugged(k4200Model);
  unplugged.loader.faults().unplugged = true;
  const std::string without = (folder_ / ("support-report--no-loader" + suffix)).string();
  Run(unplugged, "report", "no-loader", {"report", without}, 0);
}

// The documents of usage errors, before a command and within one.
TEST_F(JsonDocumentsTest, WhatAUsageErrorLeaves) {
  CliRig rig(k4200Model);
  Run(rig, "kestova", "no-command", {}, 2);
  Run(rig, "kestova", "not-a-command", {"frobnicate"}, 2);
  Run(rig, "kestova", "group-alone", {"offsets"}, 2);
  Run(rig, "status", "usage", {"status", "--time-limit", "0"}, 2);
  Run(rig, "offsets-save", "usage", {"offsets", "save"}, 2);
}

// While another program holds the loader: a look reports it in service, a job skips its run.
TEST_F(JsonDocumentsTest, WhatAHeldLoaderLeaves) {
  LoaderLock::Attempt other =
      LoaderLock::TryTake(LoaderLock::SettingsStorePlace(L"virtual-4200"), L"kestova-utilities");
  ASSERT_NE(other.lock, nullptr) << other.error;
  const struct {
    const char* schema;
    const char* name;
    std::vector<std::string> arguments;
  } cases[] = {
      {"status", "in-service", {"--job", "status"}},
      {"offsets-save", "skipped", {"--job", "offsets", "save", "x.json"}},
      {"clean", "skipped", {"--job", "--yes", "clean"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::istringstream in;
    std::ostringstream out;
    std::ostringstream err;
    VirtualPauses pauses;
    std::vector<std::string> arguments{"--json", "--virtual-loader", "4200"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    EXPECT_EQ(KestovaCli(CliConsole{in, out, err, false, false, pauses}).Run(arguments, ""), 0)
        << err.str();
    Keep(c.schema, c.name, out.str());
  }
}

// A job whose loader's lock cannot be made safely (a link stands where its file goes) does not run.
TEST_F(JsonDocumentsTest, WhatAnUnsafeLockLeaves) {
  const char* locks = std::getenv("KESTOVA_LOCK_DIR");
  ASSERT_NE(locks, nullptr);
  const fs::path link = fs::path(locks) / "virtual-4200.lock";
  fs::create_symlink(work_.path() / "elsewhere", link);
  std::istringstream in;
  std::ostringstream out;
  std::ostringstream err;
  VirtualPauses pauses;
  EXPECT_EQ(KestovaCli(CliConsole{in, out, err, false, false, pauses})
                .Run({"--json", "--virtual-loader", "4200", "--job", "offsets", "save",
                      (work_.path() / "x.json").string()},
                     ""),
            1)
      << err.str();
  Keep("offsets-save", "lock-unsafe", out.str());
  fs::remove(link);
}

}  // namespace
}  // namespace kestova::testing
