/*
 * Runs the identify command on a virtual loader of each model and checks the JSON document, the
 * plain text and the traffic it causes. The traffic is held against a main window that is opened
 * and does nothing else, so the command must ask the loader just what the window asks at startup.
 */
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

TEST(KestovaCliTest, IdentifyReportsTheLoaderAsTheWindowStartsUp) {
  for (const LoaderModel* model : kModels) {
    SCOPED_TRACE(NameOf(model));
    CliRig rig(*model);
    ASSERT_EQ(rig.Run({"identify", "--json"}), 0) << rig.err.str();
    const Json identity = rig.Document();
    // The SE-3 has a single bin and one drive, placed "robotic"; the 4200 has two, "top" and
    // "bottom".
    const bool se3 = model == &kSe3Model;
    EXPECT_EQ(identity.at("model"), se3 ? "Kestova SE-3" : "Kestova 4200 Series");
    EXPECT_EQ(identity.at("single_bin"), se3);
    EXPECT_FALSE(identity.at("firmware").get<std::string>().empty());
    const Json& drives = identity.at("drives");
    // This has to be an ASSERT: indexing a constant JSON array past its end is undefined, so a
    // short list must stop the test here.
    ASSERT_EQ(drives.size(), se3 ? 1u : 2u);
    EXPECT_EQ(drives[0].at("letter"), "E");
    EXPECT_EQ(drives[0].at("name"), "KESTOVA BD-R 12X");
    EXPECT_EQ(drives[0].at("robotic_position"), 0);
    EXPECT_EQ(drives[0].at("place"), se3 ? "robotic" : "top");
    if (!se3) {
      EXPECT_EQ(drives[1].at("place"), "bottom");
    }

    WindowRig window(*model);
    // The empty session clicks nothing, which leaves only the startup traffic to compare.
    window.Session([](FakeView&) {});
    // Compared before the plain-text run below, while the rig's loader has served a single
    // identify.
    EXPECT_EQ(Traffic(rig.loader, true), Traffic(window.loader, true));

    ASSERT_EQ(rig.Run({"identify"}), 0);
    EXPECT_NE(rig.out.str().find("Model:     " + identity.at("model").get<std::string>() + "\n"),
              std::string::npos);
    // The match stops at the parenthesis, so the details that follow the drive's name are left
    // open.
    EXPECT_NE(rig.out.str().find("Drive E:   KESTOVA BD-R 12X ("), std::string::npos);
  }
}

}  // namespace
}  // namespace kestova::testing
