/*
 * Runs each service command twice, once through the console and once as a button click in the main
 * window, and requires the same prompt text and the same loader traffic from both.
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

// The main window's printhead and disc-height commands, prompt and all.
TEST(KestovaCliTest, ServiceCommandsRunAsTheMainWindowsButtons) {
  // Ties each console word to the button it must match; the loops below run every pair on each
  // model in kModels.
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
      // Without --yes the command asks before it goes on, so the input supplies one "y"; an empty
      // input would count as a stop.
      ASSERT_EQ(rig.Run({c.command, "--json"}, /*terminal=*/true, "y\n"), 0) << rig.err.str();
      EXPECT_EQ(rig.Document().at("command"), c.command);
      EXPECT_EQ(rig.Document().at("done"), true);

      // A second rig with its own loader keeps the click's traffic apart from the console run's.
      WindowRig window(*model);
      window.Session([&](FakeView& view) { view.Click(c.button); });
      // Stops the test here unless there is exactly one message, since messages[0] is read next.
      ASSERT_EQ(window.prompter.messages.size(), 1u);
      // Searched for, not compared whole, because the go-on question follows the caption and text
      // in err.
      EXPECT_NE(rig.err.str().find(
                    "Kestova Utilities: " + ToUtf8(window.prompter.messages[0].text) + "\n"),
                std::string::npos);
      EXPECT_EQ(Traffic(rig.loader, true), Traffic(window.loader, true));
    }
  }
}

}  // namespace
}  // namespace kestova::testing
