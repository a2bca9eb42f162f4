// One table of what the tool must say: every fault of the virtual loader against every console
// command and every command of the main window, on both models. Each row gives the outcome (the
// exit status or the window's last box) and the leading words of the reason; every row is held to
// the same properties besides: no failure without a word, no success word where the fault
// prevents the action, a held or present loader never told as gone, no "ready" for a loader that
// is not, an end in bounded virtual time, and the loader serving again once the fault is off.
//
// The table is where a fault or a command is added: the program's own fault list, its commands
// and the main window's buttons are read here, and one without its rows fails the suite.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "binding/LoaderWorker.h"
#include "binding/WorkerRobotLibrary.h"
#include "cli/CliParser.h"
#include "dialogs/DriveConfigDialog.h"
#include "dialogs/KestovaUtilitiesApp.h"
#include "dialogs/MainDialog.h"
#include "fixtures/CalibrationDialogIds.h"
#include "fixtures/FakeView.h"
#include "fixtures/FirmwareFile.h"
#include "fixtures/HangClockPump.h"
#include "fixtures/IsolatedRegistry.h"
#include "fixtures/MainWindowIds.h"
#include "fixtures/ProgressRecorder.h"
#include "fixtures/SessionRigs.h"
#include "fixtures/TempDirectory.h"
#include "fixtures/VirtualPauses.h"
#include "platform/WideText.h"
#include "sim/FaultSwitches.h"
#include "sim/VirtualLoader.h"
#include "steps/StepTexts.h"
#include "ui/CommandProgress.h"
#include "ui/WayOut.h"
#include "usb/LoaderPort.h"

namespace kestova::testing {
namespace {

using std::chrono::minutes;
using std::chrono::seconds;

constexpr const LoaderModel* kBothModels[] = {&k4200Model, &kSe3Model};

// --- The outcomes ---------------------------------------------------------------------------

// What a command must end with.
struct Outcome {
  enum class Kind {
    // It did its work: status 0 (no box for a window command), and its success words show.
    kWorked,
    // It failed: this status (the window: a box) whose reason starts with `words`; its success
    // words never show.
    kFailed,
    // It ended with status 0 (the window: this box) but the fault kept it from its work: `words`
    // show, its success words never do.
    kSaid,
  };
  Kind kind = Kind::kWorked;
  int status = 0;
  // The reason's leading words (kFailed) or what must show (kSaid, and kWorked where given).
  // "{first}" stands for the model's first position, "{firmware}" for its firmware version.
  std::string words;
  // More that must show somewhere in what was said.
  std::string also;
};

Outcome Worked(std::string also = "") { return {Outcome::Kind::kWorked, 0, "", std::move(also)}; }
Outcome Failed(int status, std::string reason, std::string also = "") {
  return {Outcome::Kind::kFailed, status, std::move(reason), std::move(also)};
}
Outcome Said(std::string words) { return {Outcome::Kind::kSaid, 0, std::move(words), ""}; }
// A window command's box.
Outcome Box(std::string reason, std::string also = "") {
  return Failed(1, std::move(reason), std::move(also));
}

// Outcomes of a group of commands under one fault.
struct Row {
  std::vector<std::string> commands;
  Outcome outcome;
};

// The faults as --virtual-fault names them, each with the value its rows use; "none" is the
// loader without a fault.
struct FaultRows {
  std::string fault;
  std::vector<Row> console;
  std::vector<Row> window;
};

// The console commands.
const std::vector<std::string> kReadingOffsets = {"offsets show", "offsets save",
                                                  "offsets restore"};
const std::vector<std::string> kEveryConsoleCommand = {
    "identify", "offsets show",     "offsets save", "offsets restore", "offsets factory", "align",
    "clean",    "calibrate-height", "firmware",     "drives",          "drives assign",   "status",
    "report"};
// The main window's commands, by the button's text, and its start-up.
constexpr char kStartUp[] = "start-up";
const std::vector<std::string> kEveryWindowCommand = {
    kStartUp,          "Configure Drives in Autoloader", "Align Printhead",
    "Clean Printhead", "Calibrate Disc Height",          "Calibrate Picker Positions",
    "Update Firmware"};

// Every console command but one.
std::vector<std::string> AllBut(const std::string& command) {
  std::vector<std::string> commands;
  for (const std::string& each : kEveryConsoleCommand) {
    if (each != command) commands.push_back(each);
  }
  return commands;
}

// A firmware file of another version than either model runs.
constexpr char kNewFirmware[] = "4.30";

// What the console says when a packet is damaged on its way, by the fault that damages it.
std::vector<FaultRows> PacketFaultRows() {
  const std::pair<const char*, const char*> faults[] = {
      {"short-reads", "came short"},
      {"corrupt-start", "start byte"},
      {"corrupt-end", "end byte"},
      {"corrupt-checksum", "checksum"},
  };
  std::vector<FaultRows> rows;
  for (const auto& [fault, check] : faults) {
    const std::string link = std::string(check);
    rows.push_back(
        {fault,
         {{kReadingOffsets,
           Failed(1,
                  "Failed to read the {first} offset from the loader - No valid status packet "
                  "from the robot",
                  link)},
          {{"offsets factory", "calibrate-height"},
           Failed(1, "No valid status packet from the robot", link)},
          {{"status"},
           Failed(1, "no status packet from the loader - No valid status packet from the robot",
                  link)},
          {{"identify", "drives", "align", "clean", "firmware", "drives assign"}, Worked()},
          {{"report"}, Worked("The loader did not answer in full")}},
         {{{kStartUp, "Configure Drives in Autoloader", "Align Printhead", "Clean Printhead"},
           Worked()},
          {{"Calibrate Disc Height"}, Box("No valid status packet from the robot", link)},
          {{"Calibrate Picker Positions"},
           Box("Failed to read offset - No valid status packet from the robot", link)},
          {{"Update Firmware"}, Worked()}}});
  }
  return rows;
}

std::vector<FaultRows> Table() {
  const std::string no_robot = "Failed to find any robots";
  std::vector<FaultRows> table = {
      {"none", {{kEveryConsoleCommand, Worked()}}, {{kEveryWindowCommand, Worked()}}},
      {"unplugged",
       {{AllBut("report"), Failed(3, no_robot)},
        // The support report is what to send when the tool cannot find the loader.
        {{"report"}, Worked("No loader was found: " + no_robot)}},
       {{{kStartUp}, Box(no_robot)},
        {{"Configure Drives in Autoloader"},
         Box("Failed to re-init drives - The robot is not connected")},
        {{"Align Printhead"}, Box("Align printhead operation failed - The robot is not connected")},
        {{"Clean Printhead"}, Box("Clean printhead operation failed - The robot is not connected")},
        {{"Calibrate Disc Height"}, Box("Failed to open USB port")},
        {{"Calibrate Picker Positions"}, Box("Failed to read offset - Failed to open USB port")},
        {{"Update Firmware"}, Box("Failed to update firmware - Failed to open USB port")}}},
      {"held-by-other",
       {{kReadingOffsets,
         Failed(1, "Failed to read the {first} offset from the loader - Failed to open USB port",
                "in use by another program")},
        {{"offsets factory", "calibrate-height"},
         Failed(1, "Failed to open USB port", "in use by another program")},
        {{"firmware"}, Failed(1, "Failed to update firmware - Failed to open USB port")},
        {{"status"}, Failed(1, "no status packet from the loader - Failed to open USB port")},
        {{"identify", "drives", "align", "clean", "drives assign"}, Worked()},
        {{"report"}, Worked("in use by another program")}},
       {{{kStartUp, "Configure Drives in Autoloader", "Align Printhead", "Clean Printhead"},
         Worked()},
        {{"Calibrate Disc Height"}, Box("Failed to open USB port", "in use by another program")},
        {{"Calibrate Picker Positions"}, Box("Failed to read offset - Failed to open USB port")},
        {{"Update Firmware"}, Box("Failed to update firmware - Failed to open USB port")}}},
      {"silent",
       {{AllBut("report"),
         Failed(1, "Failed to get robot information - The robot did not answer in time",
                "RobotLib_GetRobotInfo")},
        {{"report"},
         Worked("No loader was found: Failed to get robot information - The robot did not answer "
                "in time")}},
       {{{kStartUp}, Box("Failed to get robot information - The robot did not answer in time")},
        {{"Configure Drives in Autoloader"},
         Box("Failed to re-init drives - The robot did not answer in time")},
        {{"Align Printhead"},
         Box("Align printhead operation failed - The robot did not answer in time")},
        {{"Clean Printhead"},
         Box("Clean printhead operation failed - The robot did not answer in time")},
        // Not waited for in silence: the strip says so after the first unanswered read.
        {{"Calibrate Disc Height"},
         Box("Failed to read USB port", "The loader has not answered for 10 s")},
        {{"Calibrate Picker Positions"}, Box("Failed to read offset - Failed to read USB port")},
        {{"Update Firmware"},
         Box("Failed to get robot information after firmware update - The robot did not answer "
             "in time")}}},
      // The tool takes these in its stride.
      {"empty-reads=2", {{kEveryConsoleCommand, Worked()}}, {{kEveryWindowCommand, Worked()}}},
      {"chatty", {{kEveryConsoleCommand, Worked()}}, {{kEveryWindowCommand, Worked()}}},
      {"wrong-echo",
       {{{"offsets restore"},
         Failed(1,
                "the restore stopped: the loader could not pick a disc - The loader's reply was "
                "not the answer to command 144")},
        {{"identify", "drives", "offsets show", "offsets save", "offsets factory", "align", "clean",
          "calibrate-height", "firmware", "drives assign", "status", "report"},
         Worked()}},
       {{{"Calibrate Picker Positions"},
         Box("The loader could not pick a disc - The loader's reply was not the answer to "
             "command 144")},
        {{kStartUp, "Configure Drives in Autoloader", "Align Printhead", "Clean Printhead",
          "Calibrate Disc Height", "Update Firmware"},
         Worked()}}},
      {"never-ready",
       {{{"identify", "drives", "offsets show", "offsets save", "report"}, Worked()},
        {{"offsets restore"},
         Failed(1,
                "the restore stopped: the loader could not pick a disc - The loader did not "
                "finish the command")},
        {{"offsets factory", "calibrate-height"},
         Failed(1, "The loader did not finish the command")},
        {{"align"}, Failed(1, "Align printhead operation failed - The robot is busy")},
        {{"clean"}, Failed(1, "Clean printhead operation failed - The robot is busy")},
        {{"drives assign"}, Failed(1, "Failed to re-init drives - The robot is busy")},
        {{"firmware"}, Said("The loader still reports firmware {firmware}")},
        {{"status"}, Said("Robot:     busy")}},
       {{{kStartUp}, Worked()},
        {{"Configure Drives in Autoloader"}, Box("Failed to re-init drives - The robot is busy")},
        {{"Align Printhead"}, Box("Align printhead operation failed - The robot is busy")},
        {{"Clean Printhead"}, Box("Clean printhead operation failed - The robot is busy")},
        {{"Calibrate Disc Height"}, Box("The loader did not finish the command")},
        {{"Calibrate Picker Positions"},
         Box("The loader could not pick a disc - The loader did not finish the command")},
        {{"Update Firmware"}, Said("The loader still reports firmware {firmware}")}}},
      {"sticky-error",
       {{{"identify", "drives", "offsets show", "offsets save", "report"}, Worked()},
        {{"offsets restore"},
         Failed(1, "the restore stopped: the loader could not pick a disc - The picker is jammed")},
        {{"offsets factory", "calibrate-height"},
         Failed(1, "The picker is jammed - service required")},
        {{"align"}, Failed(1, "Align printhead operation failed - The picker is jammed")},
        {{"clean"}, Failed(1, "Clean printhead operation failed - The picker is jammed")},
        {{"drives assign"}, Failed(1, "Failed to re-init drives - The picker is jammed")},
        {{"firmware"}, Said("The loader still reports firmware {firmware}")},
        {{"status"}, Said("Robot:     failed (code 40: The picker is jammed")}},
       {{{kStartUp}, Worked()},
        {{"Configure Drives in Autoloader"},
         Box("Failed to re-init drives - The picker is jammed")},
        {{"Align Printhead"}, Box("Align printhead operation failed - The picker is jammed")},
        {{"Clean Printhead"}, Box("Clean printhead operation failed - The picker is jammed")},
        {{"Calibrate Disc Height"}, Box("The picker is jammed - service required")},
        {{"Calibrate Picker Positions"},
         Box("The loader could not pick a disc - The picker is jammed")},
        {{"Update Firmware"}, Said("The loader still reports firmware {firmware}")}}},
      {"library-failure=503",
       {{AllBut("report"),
         Failed(1, "Failed to find any robots - The robot is busy", "RobotLib_EnumRobots")},
        {{"report"}, Worked("No loader was found: Failed to find any robots - The robot is busy")}},
       {{{kStartUp}, Box("Failed to find any robots - The robot is busy")},
        {{"Configure Drives in Autoloader"}, Box("Failed to re-init drives - The robot is busy")},
        {{"Align Printhead"}, Box("Align printhead operation failed - The robot is busy")},
        {{"Clean Printhead"}, Box("Clean printhead operation failed - The robot is busy")},
        {{"Calibrate Disc Height", "Calibrate Picker Positions"}, Worked()},
        {{"Update Firmware"},
         Box("Failed to get robot information after firmware update - The robot is busy")}}},
      // Without a terminal a call that hangs ends the command at the command's time limit; the
      // windows offer to end the program once it has not answered for a minute.
      {"library-hang=SystemAction",
       {{{"align", "clean"},
         Failed(1, "RobotLib_SystemAction has not answered within the time limit of 45 s")},
        {{"drives assign"},
         Failed(1, "RobotLib_SystemAction has not answered within the time limit of 20 s")},
        {{"identify", "drives", "offsets show", "offsets save", "offsets restore",
          "offsets factory", "calibrate-height", "firmware", "status", "report"},
         Worked()}},
       {{{"Configure Drives in Autoloader", "Align Printhead", "Clean Printhead"},
         Box("The robot library has not answered for 60 s",
             "Robot library silent 60 s: close to end")},
        {{kStartUp, "Calibrate Disc Height", "Calibrate Picker Positions", "Update Firmware"},
         Worked()}}},
  };
  for (FaultRows& rows : PacketFaultRows()) table.push_back(std::move(rows));
  return table;
}

// --- What every row is held to ----------------------------------------------------------------

// What shows when each command did its work; it must never show when a fault kept it from that.
std::string ConsoleSuccessWords(const std::string& command) {
  static const std::map<std::string, std::string> words = {
      {"identify", "Model:     "},
      {"offsets show", "Printer:"},
      {"offsets save", "Saved to "},
      {"offsets restore", "Restored 1 offset"},
      {"offsets factory", "Printer:"},
      {"align", "Aligning the printhead: done"},
      {"clean", "Cleaning the printhead: done"},
      {"calibrate-height", "Calibrating the disc height: done"},
      {"firmware", std::string("Updated to firmware version ") + kNewFirmware},
      {"drives", "Drive E:"},
      {"drives assign", "Drive E:"},
      {"status", "Loader:    state I (ready), error code 0"},
      {"report", "Support report written to "},
  };
  return words.at(command);
}

std::string WindowSuccessWords(const std::string& command) {
  return command == "Update Firmware" ? std::string("Updated to firmware version ") + kNewFirmware
                                      : "";
}

bool Contains(const std::string& text, const std::string& part) {
  return !part.empty() && text.find(part) != std::string::npos;
}

// The words that tell a loader as gone, or as ready, and the faults that make them true.
void ExpectTellsTheLoaderAsItIs(const std::string& fault, const std::string& said) {
  // Only an unplugged loader is told as absent; a held one is in use, not gone.
  if (fault != "unplugged") {
    for (const char* gone : {"plug the loader in", "Failed to find any robots", "not established",
                             "No loader found", "try the tool without hardware"}) {
      if (fault.starts_with("library-failure") &&
          std::string(gone) == "Failed to find any robots") {
        continue;  // the library's own failure to list, told as such
      }
      EXPECT_FALSE(Contains(said, gone)) << "a present loader told as gone: " << gone;
    }
  }
  if (fault == "never-ready" || fault == "sticky-error" || fault == "silent" ||
      fault == "unplugged") {
    for (const char* ready : {"Robot:     ready", "(ready)"}) {
      EXPECT_FALSE(Contains(said, ready)) << "a loader that is not ready told as ready";
    }
  }
}

std::string WithModel(std::string text, const LoaderModel* model) {
  const std::pair<const char*, const char*> places[] = {
      {"{first}", model == &kSe3Model ? "Right Bin" : "Left Bin"},
      {"{firmware}", model == &kSe3Model ? "1.37" : "4.21"},
  };
  for (const auto& [mark, value] : places) {
    for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark)) {
      text.replace(at, std::string(mark).size(), value);
    }
  }
  return text;
}

// No run of a command, however the loader fails, takes longer on the loader's clock.
constexpr minutes kLongestRun{10};

// --- Running the console --------------------------------------------------------------------

// What one run said: its status (or what the process ended with at once), everything written.
struct ConsoleSaid {
  int status = 0;
  std::string text;
  Pauses::Duration took{0};
};

std::vector<std::string> ConsoleArguments(const std::string& command, const LoaderModel* model,
                                          const std::filesystem::path& folder) {
  std::vector<std::string> arguments{"--yes"};
  std::istringstream words(command);
  for (std::string word; words >> word;) arguments.push_back(word);
  const auto file = [&folder](const char* name) { return (folder / name).string(); };
  if (command == "offsets save") arguments.push_back(file("saved.json"));
  if (command == "offsets restore") arguments.push_back(file("restore.json"));
  if (command == "firmware") arguments.push_back(file("firmware.fzp"));
    // The support report's archive: a ZIP on Windows, as Explorer opens it.
#ifdef _WIN32
  if (command == "report") arguments.push_back(file("report.zip"));
#else
  if (command == "report") arguments.push_back(file("report.tar.gz"));
#endif
  if (command == "drives assign") {
    if (model == &kSe3Model) {
      arguments.push_back("E=robotic");
    } else {
      arguments.insert(arguments.end(), {"E=bottom", "F=top"});
    }
  }
  return arguments;
}

// The files the commands take: a firmware file of a new version, and an offsets file whose
// printer offset differs from the loader's by two.
void WriteCommandFiles(CliRig& rig, const std::filesystem::path& folder) {
  WriteFirmwareFile(folder, "firmware.fzp",
                    std::string("KESTOVA-FIRMWARE-VERSION: ") + kNewFirmware + "\nimage\n");
  const std::string saved = (folder / "restore.json").string();
  ASSERT_EQ(rig.Run({"offsets", "save", saved}), 0) << rig.err.str();
  std::ifstream in(saved);
  nlohmann::ordered_json document = nlohmann::ordered_json::parse(in);
  document["offsets"]["printer"] = document["offsets"]["printer"].get<int>() + 2;
  std::ofstream(saved, std::ios::trunc) << document.dump(2);
}

void SwitchOn(const std::string& fault, sim::VirtualLoader& loader) {
  if (fault == "none") return;
  ASSERT_EQ(sim::SwitchFault(fault, &loader.faults()), "");
}

// The fault off again, the error it left cleared and the loader's last command long over.
void SwitchOff(sim::VirtualLoader& loader, VirtualPauses& pauses) {
  loader.ReleaseHungCalls();
  loader.faults() = sim::Faults{};
  loader.state().pending_error = 0;
  pauses.Elapse(minutes(2));
}

struct ConsoleRun {
  explicit ConsoleRun(const LoaderModel& model) : rig(model), pump(rig.pauses, rig.loader) {
    rig.pump = &pump;
    rig.end_now = [this](int status) {
      ended_with = status;
      ended_saying = rig.err.str() + rig.out.str();
      rig.loader.ReleaseHungCalls();
    };
  }

  ConsoleSaid Run(const std::vector<std::string>& arguments) {
    ended_with.reset();
    const Pauses::Duration start = rig.pauses.Now();
    const int status = rig.Run(arguments);
    ConsoleSaid said{status, rig.err.str() + rig.out.str(), rig.pauses.Now() - start};
    // The process would have ended there: what it said until then is all it said.
    if (ended_with) {
      said.status = *ended_with;
      said.text = ended_saying;
    }
    return said;
  }

  IsolatedRegistry registry;
  CliRig rig;
  HangClockPump pump;
  std::optional<int> ended_with;
  std::string ended_saying;
};

void ExpectConsoleOutcome(const std::string& fault, const std::string& command,
                          const LoaderModel* model, const Outcome& outcome,
                          const ConsoleSaid& said) {
  const std::string success = ConsoleSuccessWords(command);
  const std::string words = WithModel(outcome.words, model);
  switch (outcome.kind) {
    case Outcome::Kind::kWorked:
      EXPECT_EQ(said.status, 0);
      EXPECT_TRUE(Contains(said.text, success)) << "no word of success: " << success;
      break;
    case Outcome::Kind::kFailed: {
      EXPECT_EQ(said.status, outcome.status);
      // No failure without a word, and the word is the reason.
      EXPECT_TRUE(Contains(said.text, "kestova: " + words)) << "the reason is not: " << words;
      EXPECT_FALSE(Contains(said.text, success)) << "success told: " << success;
      break;
    }
    case Outcome::Kind::kSaid:
      EXPECT_EQ(said.status, 0);
      EXPECT_TRUE(Contains(said.text, words)) << "not said: " << words;
      EXPECT_FALSE(Contains(said.text, success)) << "success told: " << success;
      break;
  }
  if (!outcome.also.empty()) {
    EXPECT_TRUE(Contains(said.text, WithModel(outcome.also, model)))
        << "not said: " << outcome.also;
  }
  ExpectTellsTheLoaderAsItIs(fault, said.text);
  EXPECT_LE(said.took, kLongestRun);
}

// --- Running the main window ----------------------------------------------------------------

// The operator answers every box as the commands ask it: OK to go on, Cancel where Retry or
// Cancel is offered, and Yes to the way out's question once the close box was clicked.
class AnsweringPrompter final : public Prompter {
 public:
  std::vector<std::wstring> texts;
  bool end_when_asked = false;

  Answer ShowMessage(const std::wstring& /*caption*/, const std::wstring& text, Buttons buttons,
                     Icon /*icon*/) override {
    texts.push_back(text);
    if (buttons == Buttons::kRetryCancel) return Answer::kCancel;
    if (buttons == Buttons::kYesNo) return end_when_asked ? Answer::kYes : Answer::kNo;
    return Answer::kOk;
  }
  std::wstring AskOpenFile(const std::wstring&, const std::wstring&, const std::wstring&) override {
    return file;
  }
  std::wstring file;

 protected:
  void BeginWait() override {}
  void EndWait() override {}
};

// The prompts a command shows before it starts: not its outcome.
bool IsCommandPrompt(const std::wstring& text) {
  return text == step_text::kDiscsAndCover || text == step_text::kOneDiscInBin ||
         text == step_text::kOneDiscInEachBin;
}

// The main window's logic on the virtual loader, its library calls on a worker watched by the way
// out as in the program.
struct WindowRun {
  explicit WindowRun(const LoaderModel& model)
      : loader(model, pauses),
        pump(pauses, loader),
        way_out(prompter, &progress, step_text::kAppName,
                [this](int code) {
                  ended_with = code;
                  loader.ReleaseHungCalls();
                }),
        worker(pump, &pauses, &way_out),
        library(loader.Library(), worker) {
    prompter.SetProgress(&progress);
    pump.CloseWhenUnanswered(&way_out, [this] { prompter.end_when_asked = true; });
  }

  // Each start of the windows lists the loader's devices afresh, as each start of the program does.
  LoaderSeams Seams() {
    ports = std::make_unique<LoaderPortList>();
    return KestovaUtilitiesApp::TellingProgress({&library, &pauses, &loader.Bus(), ports.get()},
                                                progress);
  }

  int ButtonOf(const std::string& command) const {
    for (const ControlTemplate& control : MainDialog::Table().controls) {
      if (control.text != nullptr && ToUtf8(control.text) == command) return control.id;
    }
    ADD_FAILURE() << "no button " << command;
    return kExit;
  }

  // Clicks the command's button on a window started without the fault, the fault switched on
  // just before; the dialogs it opens do what the operator would.
  void Click(FakeView& view, const std::string& command) {
    view.SetChildRunner([](FakeView& child, WindowLogic& logic) {
      if (&logic.Template() == &DriveConfigDialog::Table()) {
        child.Click(kOkCommandId);  // the drive configuration: OK as it opened
        return;
      }
      // The operator's first work there: a position's offset written and the disc carried to it.
      ASSERT_TRUE(child.Choose(calibration::kList, L"Printer"));
      child.Click(calibration::kSetOffset);
      child.Click(calibration::kClose);
    });
    view.Click(ButtonOf(command));
  }

  IsolatedRegistry registry;
  VirtualPauses pauses;
  sim::VirtualLoader loader;
  std::unique_ptr<LoaderPortList> ports;
  AnsweringPrompter prompter;
  ProgressRecorder display;
  CommandProgress progress{&display};
  HangClockPump pump;
  std::optional<int> ended_with;
  WayOut way_out;
  LoaderWorker worker;
  WorkerRobotLibrary library;
};

// What the window said: whether the command failed, and the last box it showed after its
// prompts (empty: none).
struct WindowSaid {
  bool started = true;
  std::vector<std::string> boxes;
  // What the progress strip showed meanwhile.
  std::string strip;
  Pauses::Duration took{0};
};

WindowSaid RunWindowCommand(WindowRun& run, const std::string& fault, const std::string& command,
                            const std::filesystem::path& firmware) {
  WindowSaid said;
  run.prompter.file = firmware.wstring();
  const Pauses::Duration start = run.pauses.Now();
  const std::size_t first_box = run.prompter.texts.size();
  const std::size_t first_strip = run.display.shown.size();
  if (command == kStartUp) {
    SwitchOn(fault, run.loader);
    MainDialog window(run.Seams(), run.prompter);
    said.started = window.Initialize();
  } else {
    MainDialog window(run.Seams(), run.prompter);
    EXPECT_TRUE(window.Initialize());
    FakeView view(window);
    view.Open();
    SwitchOn(fault, run.loader);
    run.Click(view, command);
    if (!run.ended_with) view.Click(kExit);
  }
  for (std::size_t i = first_box; i < run.prompter.texts.size(); ++i) {
    if (!IsCommandPrompt(run.prompter.texts[i])) {
      said.boxes.push_back(ToUtf8(run.prompter.texts[i]));
    }
    // What the process said until the way out ended it is all it said.
    if (run.ended_with &&
        run.prompter.texts[i].find(L"End Kestova Utilities now?") != std::wstring::npos) {
      break;
    }
  }
  for (std::size_t i = first_strip; i < run.display.shown.size(); ++i) {
    said.strip += ToUtf8(run.display.shown[i]) + '\n';
  }
  said.took = run.pauses.Now() - start;
  return said;
}

void ExpectWindowOutcome(const std::string& fault, const std::string& command,
                         const LoaderModel* model, const Outcome& outcome, const WindowSaid& said) {
  const std::string success = WindowSuccessWords(command);
  std::string all;
  for (const std::string& box : said.boxes) all += box + '\n';
  const std::string last = said.boxes.empty() ? "" : said.boxes.back();
  const std::string words = WithModel(outcome.words, model);
  switch (outcome.kind) {
    case Outcome::Kind::kWorked:
      EXPECT_TRUE(said.started);
      // The firmware's box tells the new version; every other command shows none.
      EXPECT_EQ(last.substr(0, success.size()), success) << "boxes:\n" << all;
      if (success.empty()) {
        EXPECT_EQ(all, "");
      }
      break;
    case Outcome::Kind::kFailed:
      if (command == kStartUp) {
        EXPECT_FALSE(said.started);
      }
      // No failure without a word, and the word is the reason.
      EXPECT_EQ(last.substr(0, words.size()), words) << "boxes:\n" << all;
      EXPECT_FALSE(Contains(all, success)) << "success told: " << success;
      break;
    case Outcome::Kind::kSaid:
      EXPECT_EQ(last.substr(0, words.size()), words) << "boxes:\n" << all;
      EXPECT_FALSE(Contains(all, success)) << "success told: " << success;
      break;
  }
  if (!outcome.also.empty()) {
    EXPECT_TRUE(Contains(all + said.strip, WithModel(outcome.also, model)))
        << "not said: " << outcome.also << "\nstrip:\n"
        << said.strip;
  }
  ExpectTellsTheLoaderAsItIs(fault, all + said.strip);
  EXPECT_LE(said.took, kLongestRun);
}

// --- The suite ------------------------------------------------------------------------------

const Outcome* OutcomeOf(const std::vector<Row>& rows, const std::string& command) {
  for (const Row& row : rows) {
    if (std::find(row.commands.begin(), row.commands.end(), command) != row.commands.end()) {
      return &row.outcome;
    }
  }
  return nullptr;
}

const FaultRows& RowsOf(const std::string& fault) {
  static const std::vector<FaultRows> table = Table();
  for (const FaultRows& rows : table) {
    if (rows.fault == fault) return rows;
  }
  static const FaultRows none;
  ADD_FAILURE() << "no rows for the fault " << fault;
  return none;
}

struct Case {
  std::string fault;
  const LoaderModel* model;
};

void PrintTo(const Case& c, std::ostream* out) {
  *out << c.fault << (c.model == &kSe3Model ? " on the SE-3" : " on the 4200 series");
}

std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
  std::string name = info.param.fault.substr(0, info.param.fault.find('='));
  std::replace(name.begin(), name.end(), '-', '_');
  return name + (info.param.model == &kSe3Model ? "_Se3" : "_4200");
}

std::vector<Case> Cases() {
  std::vector<Case> cases;
  for (const FaultRows& rows : Table()) {
    for (const LoaderModel* model : kBothModels) cases.push_back({rows.fault, model});
  }
  return cases;
}

class ConsoleTruthTest : public ::testing::TestWithParam<Case> {};
class WindowTruthTest : public ::testing::TestWithParam<Case> {};

TEST_P(ConsoleTruthTest, EveryCommandTellsWhatTheLoaderDid) {
  const Case& c = GetParam();
  for (const std::string& command : kEveryConsoleCommand) {
    SCOPED_TRACE("row: console / " + c.fault + " / " + command + " / " + CaseName({c, 0}));
    const Outcome* outcome = OutcomeOf(RowsOf(c.fault).console, command);
    ASSERT_NE(outcome, nullptr) << "no row";
    ConsoleRun run(*c.model);
    const testing_support::TempDirectory folder;
    WriteCommandFiles(run.rig, folder.path());
    SwitchOn(c.fault, run.rig.loader);
    const std::vector<std::string> arguments = ConsoleArguments(command, c.model, folder.path());
    const ConsoleSaid said = run.Run(arguments);
    ExpectConsoleOutcome(c.fault, command, c.model, *outcome, said);

    SwitchOff(run.rig.loader, run.rig.pauses);
    const ConsoleSaid again = run.Run(arguments);
    EXPECT_EQ(again.status, outcome->status == 2 ? 2 : 0) << "the loader does not serve again:\n"
                                                          << again.text;
  }
}

TEST_P(WindowTruthTest, EveryCommandTellsWhatTheLoaderDid) {
  const Case& c = GetParam();
  for (const std::string& command : kEveryWindowCommand) {
    SCOPED_TRACE("row: window / " + c.fault + " / " + command + " / " + CaseName({c, 0}));
    const Outcome* outcome = OutcomeOf(RowsOf(c.fault).window, command);
    ASSERT_NE(outcome, nullptr) << "no row";
    WindowRun run(*c.model);
    const testing_support::TempDirectory folder;
    const std::filesystem::path firmware =
        WriteFirmwareFile(folder.path(), "firmware.fzp",
                          std::string("KESTOVA-FIRMWARE-VERSION: ") + kNewFirmware + "\nimage\n");
    const WindowSaid said = RunWindowCommand(run, c.fault, command, firmware);
    ExpectWindowOutcome(c.fault, command, c.model, *outcome, said);

    SwitchOff(run.loader, run.pauses);
    run.ended_with.reset();
    const WindowSaid again = RunWindowCommand(run, "none", command, firmware);
    EXPECT_TRUE(again.started);
    for (const std::string& box : again.boxes) {
      EXPECT_TRUE(box.starts_with("Updated to firmware version") ||
                  box.starts_with("The loader still reports firmware"))
          << "the loader does not serve again: " << box;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Table, ConsoleTruthTest, ::testing::ValuesIn(Cases()), CaseName);
INSTANTIATE_TEST_SUITE_P(Table, WindowTruthTest, ::testing::ValuesIn(Cases()), CaseName);

// --- The table against the program ----------------------------------------------------------

// The fault names the program offers (--virtual-fault help), without their values.
std::set<std::string> ProgramFaults() {
  std::set<std::string> names;
  std::istringstream lines(sim::FaultList());
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with("  ") || line[2] == ' ') continue;
    names.insert(line.substr(2, line.find_first_of(" =", 2) - 2));
  }
  return names;
}

// The command words of a help text's "Subcommands:" list.
std::vector<std::string> SubcommandsIn(const std::string& help) {
  std::vector<std::string> words;
  std::istringstream lines(help);
  bool listed = false;
  for (std::string line; std::getline(lines, line);) {
    if (line == "Subcommands:") {
      listed = true;
      continue;
    }
    if (line.empty()) listed = false;
    if (listed && line.starts_with("  ") && line[2] != ' ') {
      words.push_back(line.substr(2, line.find(' ', 2) - 2));
    }
  }
  return words;
}

// Every command the console program takes, a group's commands after the group's word, and the
// group's word where the group alone is a command too ("(alone: ..." in its help). `help` only
// shows texts: it reaches no loader.
std::set<std::string> ProgramCommands() {
  std::set<std::string> commands;
  for (const std::string& word : SubcommandsIn(KestovaCli::HelpText())) {
    if (word == "help") continue;
    const std::string help = Parse({word, "--help"}).output;
    const std::vector<std::string> group = SubcommandsIn(help);
    if (group.empty() || help.find("(alone: ") != std::string::npos) commands.insert(word);
    for (const std::string& sub : group) commands.insert(word + ' ' + sub);
  }
  return commands;
}

// The main window's commands: its buttons but Exit, and its start-up.
std::set<std::string> WindowCommands() {
  std::set<std::string> commands{kStartUp};
  for (const ControlTemplate& control : MainDialog::Table().controls) {
    const bool button =
        control.kind == ControlKind::kPushButton || control.kind == ControlKind::kDefaultPushButton;
    if (button && control.id != kCancelCommandId) commands.insert(ToUtf8(control.text));
  }
  return commands;
}

// Each command of the table once under each fault: none without its row, none twice.
void ExpectEachCommandOnce(const std::vector<Row>& rows, const std::set<std::string>& commands) {
  std::multiset<std::string> given;
  for (const Row& row : rows) given.insert(row.commands.begin(), row.commands.end());
  EXPECT_EQ(std::set<std::string>(given.begin(), given.end()), commands);
  for (const std::string& command : commands) EXPECT_EQ(given.count(command), 1u) << command;
}

TEST(TruthTableTest, HasTheRowsOfEveryFaultAndEveryCommand) {
  const std::set<std::string> console = ProgramCommands();
  EXPECT_EQ(console,
            std::set<std::string>(kEveryConsoleCommand.begin(), kEveryConsoleCommand.end()));
  const std::set<std::string> window = WindowCommands();
  EXPECT_EQ(window, std::set<std::string>(kEveryWindowCommand.begin(), kEveryWindowCommand.end()));

  std::set<std::string> faults;
  for (const FaultRows& rows : Table()) {
    SCOPED_TRACE(rows.fault);
    if (rows.fault != "none") faults.insert(rows.fault.substr(0, rows.fault.find('=')));
    ExpectEachCommandOnce(rows.console, console);
    ExpectEachCommandOnce(rows.window, window);
  }
  EXPECT_EQ(faults, ProgramFaults());
}

}  // namespace
}  // namespace kestova::testing
