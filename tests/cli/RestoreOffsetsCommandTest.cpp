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

}  // namespace
}  // namespace kestova::testing
