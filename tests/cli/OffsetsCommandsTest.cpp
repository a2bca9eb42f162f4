/*
 * Runs the offsets commands (show, save, restore, factory) through the console program against a
 * virtual loader, and checks the exit status, the text, the JSON document and what reached the
 * loader. Each test builds a rig around one loader model, and the output it reads belongs to the
 * latest run, while the loader keeps its state from one run to the next, so the order of runs
 * matters within a rig. Failures are brought about either by faults set on the virtual loader or
 * by a bus placed in front of it that counts reads and spoils a chosen one.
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

// Each model is read twice, as JSON and then as text, and the text is held to the value the JSON
// gave, so the two forms cannot drift apart.
TEST(KestovaCliTest, OffsetsShowListsThePositionsOfTheModel) {
  for (const LoaderModel* model : kModels) {
    SCOPED_TRACE(NameOf(model));
    CliRig rig(*model);
    ASSERT_EQ(rig.Run({"offsets", "show", "--json"}), 0) << rig.err.str();
    const Json document = rig.Document();
    EXPECT_EQ(document.at("format"), "kestova-offsets");
    EXPECT_EQ(document.at("time"), "2026-12-16T06:00:00Z");
    std::vector<std::string> keys;
    // Collected in a vector because a std::map would sort by name: the comparison below also pins
    // the order of the positions, in which printer comes after right_bin.
    for (const auto& [key, value] : document.at("offsets").items()) keys.push_back(key);
    // The factory values of the virtual loader, signed or not as the model reports them.
    if (model == &kSe3Model) {
      // The SE-3 has no left bin position, so it lists four offsets where the other model lists
      // five.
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
    // The closing newline makes the value exact: without it, an expected 3 would also be found in
    // a printed 35.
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
  // A failed save must leave no file, since one found later could be restored as if it held real
  // offsets.
  EXPECT_FALSE(std::filesystem::exists(file.path()));
}

// One status read lost among good ones: whatever the command does with offsets, it fails and
// names the position, and no offset stands in for the lost one.
TEST(KestovaCliTest, OneLostReadFailsEveryCommandThatUsesOffsets) {
  // The reads that identify makes stand for those a command makes before its first offset read.
  // The cases below rely on this: read startup + 1 has to be the Left Bin.
  CliRig probe(k4200Model);
  MeddlingBus counting(probe.loader.Bus());
  probe.bus = &counting;
  ASSERT_EQ(probe.Run({"identify"}), 0);
  const int startup_reads = counting.reads;

  CliRig reference(k4200Model);
  ASSERT_EQ(reference.Run({"offsets", "show", "--json"}), 0);
  Json changed = reference.Document();
  // Three of the five offsets move by one (left_bin from -2 to -1, printer from 5 to 6, pick_depth
  // from 12 to 13), which is where the "Restored 3 offsets" expected below comes from.
  for (const char* key : {"left_bin", "printer", "pick_depth"}) {
    changed["offsets"][key] = changed["offsets"][key].get<int>() + 1;
  }
  TemporaryFile restore_file("changed.json");
  restore_file.Write(changed.dump());
  TemporaryFile save_file("saved.json");

  // Offsets are read in the order Left Bin, Right Bin, Printer, Recorder, Pick Depth. So startup +
  // 3 spoils the Printer, and counting back from the end of a run, total is the Pick Depth and
  // total - 1 the Recorder.
  const struct {
    std::vector<std::string> arguments;
    // The read to spoil, from the reads a clean run makes before and in all.
    std::function<int(int startup, int total)> spoil;
    std::string message;
    // True only for the restore whose last read is spoilt: its offsets are already written when
    // the reading back fails. A restore that loses a read at the start must write nothing. The
    // factory restore counts no offset writes on the bus, though it changes the loader's values.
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
    // The same command first runs unspoilt to learn its total number of reads. It needs a loader
    // of its own: a restore changes the offsets, so a second one on the same loader would find
    // nothing left to change.
    CliRig clean(k4200Model);
    MeddlingBus clean_bus(clean.loader.Bus());
    clean.bus = &clean_bus;
    ASSERT_EQ(clean.Run(arguments), 0) << clean.err.str();
    // The clean run of the save case made this file. Left in place, it would fail the check below
    // that the spoilt run saves nothing.
    std::filesystem::remove(save_file.path());

    CliRig rig(k4200Model);
    MeddlingBus bus(rig.loader.Bus());
    bus.spoil_read = c.spoil(startup_reads, clean_bus.reads);
    rig.bus = &bus;
    EXPECT_EQ(rig.Run(arguments), 1);
    EXPECT_NE(rig.err.str().find(c.message), std::string::npos) << rig.err.str();
    const Json document = rig.Document();
    EXPECT_EQ(document.at("exit"), 1);
    // The document of a failed run carries no offsets at all, not even those read before the loss,
    // so a script cannot take a partial set for a full one.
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
    // Moves the offsets away from the factory values first. Otherwise the factory restore would
    // change nothing, and the round trip would pass even if the restore did no work.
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
    // Every position must differ after the factory restore; the count of changes expected from the
    // restore below, one for each saved offset, depends on it.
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
    // Runs without --yes, so success together with this exact output shows that no confirmation
    // was needed. The frame count taken just before shows that no command was sent.
    ASSERT_EQ(rig.Run({"offsets", "restore", file.path()}), 0) << rig.err.str();
    EXPECT_EQ(rig.out.str(), "Every offset already has its saved value.\n");
    EXPECT_EQ(rig.loader.ReceivedFrames().size(), frames);
  }
}

// A factory restore that fails gives the loader's reason, once, and then, as the dialog does, the
// advice to switch the loader off and on: part of the factory values may have been taken.
TEST(KestovaCliTest, AFailedFactoryRestoreGivesItsReasonThenTheAdvice) {
  // The reason is kept without its "kestova: " prefix because it is checked in two forms: as a
  // prefixed line of the error text and bare in the failure document.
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
      // The newline is part of the search, so the reason has to end its line with nothing added to
      // it.
      const std::size_t reason = err.find(std::string("kestova: ") + c.reason + "\n");
      ASSERT_NE(reason, std::string::npos) << err;
      // Starts one character past the match so as not to find the same line again; any further
      // "kestova: " message fails the test.
      EXPECT_EQ(err.find("kestova: ", reason + 1), std::string::npos) << "told twice: " << err;
      // Searching from the reason onwards checks the order as well: advice printed before the
      // reason would not be found.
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

}  // namespace
}  // namespace kestova::testing
