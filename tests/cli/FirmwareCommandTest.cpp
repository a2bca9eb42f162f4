/*
 * Runs the firmware command on a virtual loader and checks its exit status, what it prints and
 * what the loader ends up holding. One test follows a successful update on each model and holds
 * its traffic against the main window's for the same file. The other covers the confirmation and
 * the files that are refused. A fresh rig is built for each case, so no case sees a loader that an
 * earlier one updated.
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
    // The whole of standard output is compared, so the question must go elsewhere; the test below
    // finds it on standard error.
    EXPECT_EQ(rig.out.str(), "Updated to firmware version 9.87\n");
    // A second run on the same rig asks the loader again, which shows that the new version stayed
    // in it and was not just echoed from the file.
    ASSERT_EQ(rig.Run({"identify", "--json"}), 0);
    EXPECT_EQ(rig.Document().at("firmware"), "9.87");

    // The traffic comparison needs a loader that has seen the update alone; the first rig's has
    // also answered an identify.
    CliRig json_rig(*model);
    ASSERT_EQ(json_rig.Run({"firmware", firmware, "--json", "--yes"}), 0);
    EXPECT_EQ(json_rig.Document().at("firmware"), "9.87");
    WindowRig window(*model);
    // The file is queued before the session starts, because the click inside it leads to the file
    // prompt.
    window.prompter.files.push_back(FromUtf8(firmware));
    window.Session([](FakeView& view) { view.Click(kUpdateFirmware); });
    EXPECT_EQ(Traffic(json_rig.loader, true), Traffic(window.loader, true));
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
  // The version line is 31 bytes and the filler 300, so the question should name 331 bytes.
  const std::string size = std::to_string(std::filesystem::file_size(firmware));
  // Only an explicit "y" sends the file. No terminal, an "n" and input that ends without an answer
  // each give status 2.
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
    // A refused run must leave the version the virtual loader started with.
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
    // With --yes there is no answer to wait for, so status 2 can only come from the file itself.
    EXPECT_EQ(rig.Run({"--yes", "firmware", b.path}), 2);
    // An exact match also proves that the question was never printed, since it would stand on
    // standard error too.
    EXPECT_EQ(rig.err.str(), "kestova: " + b.message + "\n");
    EXPECT_TRUE(rig.loader.ReceivedFrames().empty());
  }
}

}  // namespace
}  // namespace kestova::testing
