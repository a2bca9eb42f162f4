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
#include "cli/CliTestSupport.h"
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

namespace kestova::testing {
namespace {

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

}  // namespace
}  // namespace kestova::testing
