#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "cli/KestovaCli.h"
#include "cli/StatusCommand.h"
#include "fixtures/SessionRigs.h"
#include "fixtures/VirtualPauses.h"
#include "sim/VirtualLoader.h"
#include "usb/LoaderPort.h"
#include "usb/UsbPrintBus.h"

namespace kestova::testing {
namespace {

using Json = nlohmann::ordered_json;

// Counts what reaches the loader's device, to show that a look holds it for one exchange.
class CountingBus final : public UsbPrintBus {
 public:
  explicit CountingBus(UsbPrintBus& inner) : inner_(inner) {}
  std::vector<std::wstring> DeviceInterfacePaths() override {
    return inner_.DeviceInterfacePaths();
  }
  std::optional<std::uint32_t> PortNumber(const std::wstring& path) override {
    return inner_.PortNumber(path);
  }
  UsbOpenResult Open(const std::wstring& path, bool overlapped) override {
    UsbOpenResult result = inner_.Open(path, overlapped);
    if (result.handle != kInvalidUsbHandle) ++held;
    most_held = std::max(most_held, held);
    return result;
  }
  WindowsErrorCode Write(UsbHandle handle, const std::uint8_t* data, std::uint32_t length,
                         std::uint32_t* written, std::uint32_t timeout_ms) override {
    ++writes;
    return inner_.Write(handle, data, length, written, timeout_ms);
  }
  WindowsErrorCode Read(UsbHandle handle, std::uint8_t* buffer, std::uint32_t length,
                        std::uint32_t* read, std::uint32_t timeout_ms) override {
    ++reads;
    return inner_.Read(handle, buffer, length, read, timeout_ms);
  }
  bool Close(UsbHandle handle) override {
    --held;
    return inner_.Close(handle);
  }

  int held = 0;
  int most_held = 0;
  int writes = 0;
  int reads = 0;

 private:
  UsbPrintBus& inner_;
};

TEST(StatusCommandTest, OneLookTellsStateOffsetsAndDrivesWithoutMovingTheLoader) {
  CliRig rig(kSe3Model);
  CountingBus counting(rig.loader.Bus());
  rig.bus = &counting;
  ASSERT_EQ(rig.Run({"status", "--json"}), cli_exit::kDone) << rig.err.str();
  const Json document = Json::parse(rig.out.str());
  EXPECT_EQ(document["model"], "Kestova SE-3");
  EXPECT_EQ(document["robot"]["state"], "ready");
  EXPECT_EQ(document["status_packet"]["state"], "I");
  EXPECT_EQ(document["status_packet"]["ready"], true);
  // The SE-3 has no left bin; its other positions read as the loader keeps them.
  EXPECT_FALSE(document["status_packet"]["offsets"].contains("left_bin"));
  EXPECT_EQ(document["status_packet"]["offsets"]["right_bin"], -3);
  EXPECT_EQ(document["status_packet"]["offsets"]["printer"], 135);
  EXPECT_EQ(document["drives"].size(), 1u);
  // One exchange: one packet read, no command written, and the device not held afterwards.
  EXPECT_EQ(counting.reads, 1);
  EXPECT_EQ(counting.most_held, 1);
  EXPECT_EQ(counting.held, 0);
  EXPECT_EQ(counting.writes, 0);
}

// A loader error code comes with the loader's text for it, in the text and in JSON; the metrics
// keep the number.
TEST(StatusCommandTest, AnErrorCodeComesWithItsText) {
  CliRig rig(k4200Model);
  rig.loader.faults().sticky_error = true;
  ASSERT_EQ(rig.Run({"status"}), cli_exit::kDone) << rig.err.str();
  EXPECT_NE(rig.out.str().find("error code 40 (The picker is jammed - service required), picker"),
            std::string::npos)
      << rig.out.str();
  ASSERT_EQ(rig.Run({"status", "--json"}), cli_exit::kDone) << rig.err.str();
  const Json packet = Json::parse(rig.out.str())["status_packet"];
  EXPECT_EQ(packet["error_code"], 40);
  EXPECT_EQ(packet["error_text"], "The picker is jammed - service required");
  ASSERT_EQ(rig.Run({"status", "--prometheus"}), cli_exit::kDone) << rig.err.str();
  EXPECT_NE(rig.out.str().find("kestova_loader_error_code{model=\"Kestova 4200 Series\"} 40\n"),
            std::string::npos);
}

// The labels of identify's and status's text end in one column: every value starts at the same
// place.
TEST(StatusCommandTest, TheTextsValuesLineUp) {
  CliRig rig(k4200Model);
  ASSERT_EQ(rig.Run({"status"}), cli_exit::kDone) << rig.err.str();
  std::istringstream lines(rig.out.str());
  std::string line;
  int checked = 0;
  while (std::getline(lines, line)) {
    SCOPED_TRACE(line);
    const std::size_t colon = line.find(':');
    ASSERT_NE(colon, std::string::npos);
    const std::size_t value = line.find_first_not_of(' ', colon + 1);
    EXPECT_EQ(value, 11u);
    ++checked;
  }
  // Model, firmware, a drive, robot, loader, offsets.
  EXPECT_GE(checked, 6);
}

TEST(StatusCommandTest, PrometheusMetricsCarryTheModelAndEveryPosition) {
  CliRig rig(k4200Model);
  ASSERT_EQ(rig.Run({"status", "--prometheus"}), cli_exit::kDone) << rig.err.str();
  const std::string metrics = rig.out.str();
  for (const char* line : {
           "# TYPE kestova_loader_up gauge\n",
           "kestova_loader_up{model=\"Kestova 4200 Series\"} 1\n",
           "kestova_loader_state{model=\"Kestova 4200 Series\"} 0\n",
           "kestova_loader_error_code{model=\"Kestova 4200 Series\"} 0\n",
           "kestova_offset{model=\"Kestova 4200 Series\",position=\"left_bin\"} -2\n",
           "kestova_offset{model=\"Kestova 4200 Series\",position=\"pick_depth\"} 12\n",
       }) {
    EXPECT_NE(metrics.find(line), std::string::npos) << line << "in\n" << metrics;
  }
  // Every sample line follows its metric's HELP and TYPE lines.
  std::istringstream lines(metrics);
  std::string line;
  std::string typed;
  while (std::getline(lines, line)) {
    if (line.rfind("# TYPE ", 0) == 0) typed = line.substr(7, line.find(' ', 7) - 7);
    if (line.empty() || line[0] == '#') continue;
    EXPECT_EQ(line.rfind(typed, 0), 0u) << line;
  }
}

// Exit 0 when the loader answers, also with an error of its own; 1 when a channel does not
// answer or the library fails; 3 when there is no loader. Metrics always say whether it is up.
TEST(StatusCommandTest, ExitStatusSaysWhetherTheLoaderAnswered) {
  struct Case {
    const char* name;
    void (*fault)(sim::Faults&);
    int exit_status;
    const char* metric;
    int robots = 1;
  };
  const Case cases[] = {
      {"an error of its own", [](sim::Faults& f) { f.sticky_error = true; }, cli_exit::kDone,
       "kestova_loader_up{model=\"Kestova 4200 Series\"} 1\n"},
      {"unplugged", [](sim::Faults& f) { f.unplugged = true; }, cli_exit::kNoLoader,
       "kestova_loader_up 0\n"},
      {"damaged packets", [](sim::Faults& f) { f.corrupt_checksum = true; }, cli_exit::kFailure,
       "kestova_loader_up{model=\"Kestova 4200 Series\"} 0\n"},
      {"the library fails", [](sim::Faults& f) { f.library_failure = 5; }, cli_exit::kFailure,
       "kestova_loader_up 0\n"},
      {"no robot", [](sim::Faults&) {}, cli_exit::kNoLoader, "kestova_loader_up 0\n", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::VirtualLoaderConfig config;
    config.robot_count = c.robots;
    CliRig rig(k4200Model, config);
    c.fault(rig.loader.faults());
    EXPECT_EQ(rig.Run({"status", "--prometheus"}), c.exit_status) << rig.err.str();
    EXPECT_NE(rig.out.str().find(c.metric), std::string::npos) << rig.out.str();
  }
}

// Without the robot library the status packet is the whole look: no robot state to ask for, and
// the loader counts as up when its packet comes.
TEST(StatusCommandTest, OnTheDirectLinkThePacketIsTheWholeLook) {
  CliRig rig(k4200Model);
  ASSERT_EQ(rig.Run({"--direct-link", "status", "--json"}), cli_exit::kDone) << rig.err.str();
  const Json document = Json::parse(rig.out.str());
  EXPECT_EQ(document["channel"], "direct-link");
  EXPECT_TRUE(document["robot"].is_null());
  EXPECT_EQ(document["status_packet"]["state"], "I");
  ASSERT_EQ(rig.Run({"--direct-link", "status", "--prometheus"}), cli_exit::kDone) << rig.err.str();
  EXPECT_NE(rig.out.str().find("kestova_loader_up{model=\"Kestova 4200 Series\"} 1\n"),
            std::string::npos)
      << rig.out.str();
  EXPECT_NE(rig.out.str().find("kestova_loader_state{model=\"Kestova 4200 Series\"} 0\n"),
            std::string::npos);
}

// On the virtual loader identify and status say so: the model's line, JSON "virtual", a label on
// every sample. A real loader's texts and series stay as they are.
TEST(StatusCommandTest, TheVirtualLoaderSaysItIsVirtual) {
  for (const bool virtual_loader : {true, false}) {
    SCOPED_TRACE(virtual_loader);
    CliRig rig(k4200Model);
    const auto run = [&](std::vector<std::string> arguments) {
      // The rig's seams are the virtual loader's whatever the options say; the option tells the
      // commands what they run on, as the binding does.
      if (virtual_loader) arguments.insert(arguments.begin(), {"--virtual-loader", "4200"});
      return rig.Run(arguments);
    };
    const std::string model_line = virtual_loader
                                       ? "Model:     Kestova 4200 Series (virtual loader, no "
                                         "hardware)\n"
                                       : "Model:     Kestova 4200 Series\n";
    for (const char* command : {"identify", "status"}) {
      SCOPED_TRACE(command);
      ASSERT_EQ(run({command}), cli_exit::kDone) << rig.err.str();
      EXPECT_EQ(rig.out.str().rfind(model_line, 0), 0u) << rig.out.str();
      ASSERT_EQ(run({command, "--json"}), cli_exit::kDone) << rig.err.str();
      EXPECT_EQ(Json::parse(rig.out.str()).at("virtual"), virtual_loader);
    }
    ASSERT_EQ(run({"status", "--prometheus"}), cli_exit::kDone) << rig.err.str();
    std::istringstream lines(rig.out.str());
    std::string line;
    int samples = 0;
    while (std::getline(lines, line)) {
      if (line.empty() || line[0] == '#') continue;
      ++samples;
      EXPECT_EQ(line.find("virtual=\"true\"") != std::string::npos, virtual_loader) << line;
    }
    EXPECT_GT(samples, 5);
    // A look that found no loader says whose it was too.
    rig.loader.faults().library_failure = 5;
    EXPECT_EQ(run({"status", "--prometheus"}), cli_exit::kFailure);
    EXPECT_NE(rig.out.str().find(virtual_loader ? "kestova_loader_up{virtual=\"true\"} 0\n"
                                                : "kestova_loader_up 0\n"),
              std::string::npos)
        << rig.out.str();
  }
}

TEST(StatusCommandTest, LabelValuesAreEscaped) {
  EXPECT_EQ(EscapeLabelValue("Kestova 4200 Series"), "Kestova 4200 Series");
  EXPECT_EQ(EscapeLabelValue("a\"b\\c\nd"), "a\\\"b\\\\c\\nd");
}

}  // namespace
}  // namespace kestova::testing
