#include "cli/KestovaCli.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cwctype>
#include <filesystem>
#include <fstream>
#include <istream>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <system_error>

#include "app/AppTexts.h"
#include "app/BindingOptions.h"
#include "app/CommandLine.h"
#include "app/KestovaUtilitiesApp.h"
#include "app/LoaderDetection.h"
#include "app/ServiceSteps.h"
#include "app/TraceLog.h"
#include "calibration/CalibrationTexts.h"
#include "calibration/OffsetRange.h"
#include "calibration/PositionSteps.h"
#include "cli/CliTexts.h"
#include "cli/InputFile.h"
#include "cli/OffsetsFile.h"
#include "cli/ProgressPauses.h"
#include "cli/TerminalPrompter.h"
#include "drives/DriveAssignment.h"
#include "platform/DiskFile.h"
#include "platform/WideText.h"
#include "usb/LoaderPort.h"

#ifndef KESTOVA_VERSION
#define KESTOVA_VERSION "0.0.0"
#endif

namespace kestova {
namespace {

using Json = nlohmann::ordered_json;

enum class Command {
  kIdentify,
  kOffsetsShow,
  kOffsetsSave,
  kOffsetsRestore,
  kOffsetsFactory,
  kAlign,
  kClean,
  kCalibrateHeight,
  kFirmware,
  kDrivesAssign,
};

struct CliOptions {
  CommandLineOptions binding;
  bool json = false;
  bool yes = false;
  Command command = Command::kIdentify;
  std::string file;
  std::vector<std::string> assignments;
};

// A parse that ends the program before any loader is touched.
struct ParseOutcome {
  std::optional<CliOptions> options;
  int exit_status = cli_exit::kDone;
  std::string output;  // standard output
  std::string error;   // one line for standard error
};

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// The parser, filled into `options`. One definition serves parsing and --help.
struct Parser {
  explicit Parser(CliOptions& options) : app(cli_text::kDescription, cli_text::kProgram) {
    UseCommonGrammar(app);
    app.set_version_flag("--version", std::string(cli_text::kProgram) + ' ' + KESTOVA_VERSION,
                         "show the version and end");
    app.fallthrough();
    app.require_subcommand(1);
    const BindingOptions binding = AddBindingOptions(app, options.binding, virtual_model);
    // As the windowed program: an empty value names nothing.
    binding.robot_library->check(
        CLI::Validator([](std::string& value) { return value.empty() ? "needs a path" : ""; }, ""));
    binding.trace->check(CLI::Validator(
        [](std::string& value) { return value.empty() ? "needs a file name" : ""; }, ""));
    app.add_flag("--json", options.json, "report as one JSON document on\nstandard output");
    app.add_flag("-y,--yes", options.yes, "answer yes to every question");

    Add(app, "identify", "show the model, firmware and drives", Command::kIdentify);
    offsets = app.add_subcommand("offsets", "the picker's position offsets");
    offsets->require_subcommand(1);
    Add(*offsets, "show", "show every position with its offset", Command::kOffsetsShow);
    AddWithFile(*offsets, "save", "save every offset to FILE (JSON)", Command::kOffsetsSave,
                options);
    AddWithFile(*offsets, "restore", "write the offsets saved in FILE back",
                Command::kOffsetsRestore, options);
    Add(*offsets, "factory", "restore the factory offsets", Command::kOffsetsFactory);
    Add(app, "align", "align the printhead", Command::kAlign);
    Add(app, "clean", "clean the printhead", Command::kClean);
    Add(app, "calibrate-height", "calibrate the disc height", Command::kCalibrateHeight);
    AddWithFile(app, "firmware", "send the firmware FILE to the loader", Command::kFirmware,
                options);
    drives = app.add_subcommand("drives", "the recorder drives in the loader");
    drives->require_subcommand(1);
    CLI::App* assign =
        Add(*drives, "assign", "tell the robot library where drives sit", Command::kDrivesAssign);
    assign
        ->add_option("DRIVE=PLACE", options.assignments,
                     "a drive letter and top, bottom or none\n(robotic or none on the SE-3)")
        ->required();
    app.footer(
        "Exit status: 0 done, 1 the loader or the robot library reported\n"
        "a failure, 2 a usage error or a question not answered yes, 3 no\n"
        "loader found, 130 stopped by an interrupt. See kestova(1) for\n"
        "examples.");
  }

  CLI::App* Add(CLI::App& parent, const char* name, const char* description, Command command) {
    CLI::App* sub = parent.add_subcommand(name, description);
    commands.emplace_back(sub, command);
    return sub;
  }
  void AddWithFile(CLI::App& parent, const char* name, const char* description, Command command,
                   CliOptions& options) {
    Add(parent, name, description, command)
        ->add_option("FILE", options.file, "the file")
        ->required();
  }

  // Where a word that names no command stands, and the commands it could have named.
  std::string UnknownCommandText() const {
    const CLI::App* level = &app;
    for (CLI::App* group : {offsets, drives}) {
      if (group->parsed()) level = group;
    }
    std::string names;
    for (const CLI::App* sub : level->get_subcommands({})) {
      names += (names.empty() ? "" : ", ") + sub->get_name();
    }
    // The first word left over is the one not understood.
    for (const std::string& word : app.remaining(true)) {
      if (word.empty() || word.front() == '-') continue;
      if (level == &app) return "'" + word + "' is not a command; the commands are " + names;
      return "'" + word + "' is not a command of '" + level->get_name() + "'; its commands are " +
             names;
    }
    if (level == &app) return "a command is needed: " + names;
    return "'" + level->get_name() + "' needs a command: " + names;
  }

  CLI::App app;
  CLI::App* offsets = nullptr;
  CLI::App* drives = nullptr;
  std::string virtual_model;
  std::vector<std::pair<CLI::App*, Command>> commands;
};

ParseOutcome Parse(const std::vector<std::string>& arguments) {
  ParseOutcome outcome;
  CliOptions options;
  Parser parser(options);
  std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
  try {
    parser.app.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    outcome.output = parser.app.help();
    return outcome;
  } catch (const CLI::CallForAllHelp&) {
    outcome.output = parser.app.help("", CLI::AppFormatMode::All);
    return outcome;
  } catch (const CLI::CallForVersion&) {
    outcome.output = parser.app.version() + "\n";
    return outcome;
  } catch (const FaultListRequested& list) {
    outcome.output = list.what();
    return outcome;
  } catch (const CLI::ParseError& error) {
    outcome.exit_status = cli_exit::kUsage;
    outcome.error = error.what();
    const bool command_missing =
        std::none_of(parser.commands.begin(), parser.commands.end(),
                     [](const auto& entry) { return entry.first->parsed(); });
    if (command_missing && error.get_name() == "RequiredError") {
      outcome.error = parser.UnknownCommandText();
    }
    return outcome;
  }
  if (!parser.virtual_model.empty()) {
    options.binding.virtual_model = Lower(parser.virtual_model) == "se3"
                                        ? CommandLineOptions::VirtualModel::kSe3
                                        : CommandLineOptions::VirtualModel::k4200;
  }
  for (const auto& [sub, command] : parser.commands) {
    if (sub->parsed()) options.command = command;
  }
  outcome.options = options;
  return outcome;
}

std::string Utc(std::chrono::system_clock::time_point time) {
  const auto day = std::chrono::floor<std::chrono::days>(time);
  const std::chrono::year_month_day date{day};
  const std::chrono::hh_mm_ss clock{std::chrono::floor<std::chrono::seconds>(time - day)};
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                static_cast<int>(clock.seconds().count()));
  return text;
}

// How a command ended: its exit status, the failure's line for standard error (empty when it
// succeeded), and the JSON report it made, if any.
struct Outcome {
  int exit_status = cli_exit::kDone;
  std::string error;
  // The line went to standard error already, where it happened.
  bool error_written = false;
  std::optional<Json> document;
};

// A failure the command ends with: its exit status and the line for standard error.
struct Failure {
  int exit_status;
  std::string text;
  bool written = false;
};

Failure Stopped(const std::string& text) { return Failure{cli_exit::kInterrupted, text}; }

// The files a restore reads are a few hundred bytes; anything this large is no offsets file.
constexpr std::uintmax_t kLargestOffsetsFile = 1024 * 1024;
// The transfer takes the firmware's length as an int.
constexpr std::uintmax_t kLargestFirmwareFile = 0x7FFFFFFF;

std::string Plural(std::size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// One command on the connected loader.
class CommandRun {
 public:
  CommandRun(const CliOptions& options, const CliConsole& console, KestovaLoader& loader,
             TerminalPrompter& prompter, ProgressPauses* progress)
      : options_(options),
        console_(console),
        loader_(loader),
        prompter_(prompter),
        progress_(progress),
        steps_(loader, prompter) {}

  // Runs the command to its end or to a safe point where a stop was requested. The JSON report is
  // the caller's to write; text reports are written as they come.
  Outcome Execute(const std::optional<OffsetsRecord>& restore_file) {
    std::optional<Failure> failure;
    try {
      failure = Dispatch(restore_file);
    } catch (const PromptDeclined& declined) {
      failure = Failure{cli_exit::kUsage, declined.what()};
    } catch (const CommandStopped&) {
      failure = Stopped(stop_text_);
    }
    // The end is a safe point too: a stop that came too late to skip anything still ends the
    // program as stopped, its report standing.
    if (!failure && Stopping()) failure = Stopped(cli_text::kStoppedAllDone);
    Operation("");
    Outcome outcome;
    outcome.document = document_;
    if (failure) {
      outcome.exit_status = failure->exit_status;
      outcome.error = failure->text;
      outcome.error_written = failure->written;
    }
    return outcome;
  }

 private:
  std::optional<Failure> Dispatch(const std::optional<OffsetsRecord>& restore_file) {
    if (Stopping()) return Stopped(cli_text::kStoppedNothingDone);
    switch (options_.command) {
      case Command::kIdentify:
        Emit(IdentityJson(), IdentityText());
        return std::nullopt;
      case Command::kOffsetsShow:
        return Show();
      case Command::kOffsetsSave:
        return Save();
      case Command::kOffsetsRestore:
        return Restore(*restore_file);
      case Command::kOffsetsFactory:
        return Factory();
      case Command::kAlign:
        return Service("Aligning the printhead", &AlignPrintheadSteps, "align");
      case Command::kClean:
        return Service("Cleaning the printhead", &CleanPrintheadSteps, "clean");
      case Command::kCalibrateHeight:
        return Service("Calibrating the disc height", &CalibrateDiscHeightSteps,
                       "calibrate-height");
      case Command::kFirmware:
        return Firmware();
      case Command::kDrivesAssign:
        return AssignDrives();
    }
    return std::nullopt;
  }

  void Operation(const std::string& name) {
    if (progress_ != nullptr) progress_->SetOperation(name);
  }

  // A safe point: whether the command is to stop here.
  bool Stopping() const { return console_.stop != nullptr && console_.stop->IsRequested(); }

  // Standard output gets either the JSON document or the text, never both. The document is kept
  // for the end of the run, so that a failure after it still leaves one document.
  void Emit(const Json& document, const std::string& text) {
    if (options_.json) {
      document_ = document;
      return;
    }
    console_.out << text;
    console_.out.flush();
  }

  // A line for standard error at once, before what the command shows next.
  void WriteError(const std::string& text) {
    if (progress_ != nullptr) progress_->Clear();
    console_.err << cli_text::kProgram << ": " << text << '\n';
    console_.err.flush();
  }

  // Lines meant for the operator while a command runs: standard output, or standard error when
  // standard output carries JSON.
  std::ostream& Notes() { return options_.json ? console_.err : console_.out; }

  Failure LoaderFailure() const { return {cli_exit::kFailure, ToUtf8(loader_.GetLastErrorText())}; }

  std::string ModelName() const { return ToUtf8(loader_.GetModelName()); }
  std::string FirmwareVersion() const { return ToUtf8(loader_.GetFirmwareVersion()); }
  bool SingleBin() const { return loader_.IsSingleBinModel(); }

  std::size_t DriveCount() const {
    return std::min<std::size_t>(loader_.GetDriveCount(), KestovaLoader::kMaxDrives);
  }
  // As the drive dialog labels its rows: the letter in upper case.
  std::string DriveLetter(std::size_t drive) const {
    const wchar_t letter = loader_.GetDriveLetter(static_cast<int>(drive));
    return ToUtf8(
        std::wstring(1, static_cast<wchar_t>(std::towupper(static_cast<wint_t>(letter)))));
  }
  std::uint32_t RoboticPosition(std::size_t drive) const {
    return ReadLe32(loader_.GetDriveRecord(static_cast<int>(drive)),
                    kDriveInfoRoboticPositionOffset);
  }

  std::string PlaceOf(std::uint32_t robotic_position) const {
    if (robotic_position == 0) return SingleBin() ? "robotic" : "top";
    if (robotic_position == 1 && !SingleBin()) return "bottom";
    return "position " + std::to_string(robotic_position);
  }

  Json IdentityJson() const {
    Json drives = Json::array();
    for (std::size_t i = 0; i < DriveCount(); ++i) {
      const DriveInfoRecord& record = loader_.GetDriveRecord(static_cast<int>(i));
      const std::uint32_t position = RoboticPosition(i);
      drives.push_back({{"letter", DriveLetter(i)},
                        {"name", ToUtf8(ReadUtf16LeText(record, kDriveInfoNameOffset))},
                        {"robotic_position", position},
                        {"place", PlaceOf(position)}});
    }
    return Json{{"model", ModelName()},
                {"firmware", FirmwareVersion()},
                {"single_bin", SingleBin()},
                {"drives", drives}};
  }

  std::string IdentityText() const {
    const Json identity = IdentityJson();
    std::ostringstream text;
    text << "Model:     " << ModelName() << '\n' << "Firmware:  " << FirmwareVersion() << '\n';
    for (const Json& drive : identity["drives"]) {
      text << "Drive " << drive["letter"].get<std::string>() << ":  "
           << drive["name"].get<std::string>() << " (" << drive["place"].get<std::string>()
           << ")\n";
    }
    return text.str();
  }

  // Every position's offset; a lost read fails the command, never shown or saved as an offset.
  // Between two reads is a safe point: a stop there ends the command with `stop_text`.
  std::optional<Failure> ReadOffsets(OffsetsRecord* record, const std::string& stop_text) {
    record->model = ModelName();
    record->firmware = FirmwareVersion();
    record->time = Utc(console_.clock());
    record->offsets.clear();
    for (LoaderPosition position : PositionSteps::PositionsOf(SingleBin())) {
      if (Stopping()) return Stopped(stop_text);
      const std::optional<int> offset = steps_.ReadOffset(position);
      if (!offset) {
        return Failure{cli_exit::kFailure, "Failed to read the " + PositionName(position) +
                                               " offset from the loader - " +
                                               ToUtf8(loader_.GetLastErrorText())};
      }
      record->offsets.emplace_back(position, *offset);
    }
    return std::nullopt;
  }

  static std::string OffsetsText(const OffsetsRecord& record) {
    std::ostringstream text;
    for (const auto& [position, offset] : record.offsets) {
      std::string name = PositionName(position) + ":";
      name.resize(std::max<std::size_t>(name.size(), 12), ' ');
      text << name << offset << '\n';
    }
    return text.str();
  }

  std::optional<Failure> Show() {
    OffsetsRecord record;
    if (auto failure = ReadOffsets(&record, "stopped; no offset was shown")) return failure;
    Emit(OffsetsToJson(record), OffsetsText(record));
    return std::nullopt;
  }

  std::optional<Failure> Save() {
    OffsetsRecord record;
    if (auto failure = ReadOffsets(&record, "stopped; nothing was saved")) return failure;
    const Json document = OffsetsToJson(record);
    std::string error;
    if (!WriteFileText(options_.file, document.dump(2) + '\n', &error)) {
      return Failure{cli_exit::kFailure, error};
    }
    Emit(Json{{"file", options_.file}, {"saved", document}},
         OffsetsText(record) + "Saved to " + options_.file + "\n");
    return std::nullopt;
  }

  // The checks that keep a file from reaching the loader: its model, its positions, its ranges.
  std::optional<Failure> CheckRestoreFile(const OffsetsRecord& saved) const {
    const std::string& file = options_.file;
    if (IsSingleBinModelName(saved.model) != SingleBin()) {
      return Failure{cli_exit::kUsage, "'" + file + "' holds the offsets of a " + saved.model +
                                           "; this loader is a " + ModelName()};
    }
    const std::vector<LoaderPosition> positions = PositionSteps::PositionsOf(SingleBin());
    for (const auto& [position, offset] : saved.offsets) {
      if (std::find(positions.begin(), positions.end(), position) == positions.end()) {
        return Failure{cli_exit::kUsage, "'" + file + "' holds a " + PositionName(position) +
                                             " offset, a position the " + ModelName() + " has not"};
      }
      const OffsetRange range = ReportableOffsetRange(SingleBin(), position);
      if (!range.Contains(offset)) {
        return Failure{cli_exit::kUsage,
                       "the " + PositionName(position) + " offset in '" + file + "', " +
                           std::to_string(offset) + ", is outside what the position can report (" +
                           std::to_string(range.low) + " to " + std::to_string(range.high) + ")"};
      }
    }
    for (LoaderPosition position : positions) {
      const bool present = std::any_of(saved.offsets.begin(), saved.offsets.end(),
                                       [&](const auto& entry) { return entry.first == position; });
      if (!present) {
        return Failure{cli_exit::kUsage,
                       "'" + file + "' has no " + PositionName(position) + " offset"};
      }
    }
    return std::nullopt;
  }

  static int OffsetOf(const OffsetsRecord& record, LoaderPosition position) {
    for (const auto& [at, offset] : record.offsets) {
      if (at == position) return offset;
    }
    return 0;
  }

  std::optional<Failure> Restore(const OffsetsRecord& saved) {
    if (auto failure = CheckRestoreFile(saved)) return failure;
    if (saved.firmware != FirmwareVersion()) {
      Notes() << "Note: the offsets were saved under firmware " << saved.firmware
              << "; the loader runs " << FirmwareVersion() << ".\n";
    }
    OffsetsRecord current;
    if (auto failure = ReadOffsets(&current, cli_text::kStoppedNothingDone)) return failure;
    // In the dialog's list order, as an operator would go down the list.
    std::vector<std::pair<LoaderPosition, int>> changes;
    Json changes_json = Json::array();
    for (const auto& [position, offset] : current.offsets) {
      const int wanted = OffsetOf(saved, position);
      if (wanted == offset) continue;
      changes.emplace_back(position, wanted);
      changes_json.push_back(
          {{"position", PositionKey(position)}, {"from", offset}, {"to", wanted}});
      Notes() << PositionName(position) << ": " << offset << " -> " << wanted << '\n';
    }
    Notes().flush();
    // Why the writes ended before the last change; none when every change was made.
    const char* stopped = nullptr;
    std::size_t restored = 0;
    if (!changes.empty()) {
      stop_text_ = cli_text::kStoppedNothingDone;
      prompter_.Confirm("Write " + Plural(changes.size(), "offset", "offsets") +
                        " to the loader? Each position gets a disc from the right bin.");
      Operation("Restoring offsets");
      // The dialog's "Set offset and move to" for each position, with its tray closed again when
      // the next position is taken, and the dialog's Close at the end. Each position is a safe
      // point; so is the disc prompt, where nothing has been written for the position.
      LoaderPosition previous = RightBin;
      bool interrupted = false;
      try {
        for (const auto& [position, offset] : changes) {
          if (Stopping()) {
            interrupted = true;
            break;
          }
          steps_.ClosePositionTray(previous);
          previous = position;
          const OffsetWrite written = steps_.SetOffsetAndMoveTo(offset, position);
          if (written != OffsetWrite::kWritten) {
            stopped = written == OffsetWrite::kFailed ? "the restore stopped at an offset not set"
                                                      : "the restore stopped at the disc prompt";
            break;
          }
          ++restored;
        }
      } catch (const CommandStopped&) {
        interrupted = true;
      }
      steps_.ClosePositionTray(previous);
      if (loader_.IsDiscInPicker()) {
        loader_.MoveTo(RightBin);
        loader_.DropDisc();
      }
      Operation("");
      if (interrupted) return StoppedRestore(changes, restored);
    }
    OffsetsRecord read_back;
    const std::string written = "Restored " + Plural(restored, "offset", "offsets");
    if (auto failure =
            ReadOffsets(&read_back, changes.empty() ? cli_text::kStoppedNothingDone
                                                    : written + "; stopped before reading "
                                                                "them back")) {
      if (!changes.empty() && failure->exit_status == cli_exit::kFailure) {
        failure->text = written + " but could not read them back: " + failure->text;
      }
      return failure;
    }
    Json not_taken = Json::array();
    std::ostringstream not_taken_text;
    for (const auto& [position, offset] : read_back.offsets) {
      const int wanted = OffsetOf(saved, position);
      if (offset == wanted) continue;
      not_taken.push_back(
          {{"position", PositionKey(position)}, {"saved", wanted}, {"reads", offset}});
      not_taken_text << PositionName(position) << " did not take: saved " << wanted << ", reads "
                     << offset << '\n';
    }
    std::string summary;
    if (changes.empty()) {
      summary = "Every offset already has its saved value.\n";
    } else if (not_taken.empty() && stopped == nullptr) {
      summary = "Restored " + Plural(changes.size(), "offset", "offsets") +
                "; every offset reads back as saved.\n";
    }
    Emit(Json{{"file", options_.file},
              {"model", ModelName()},
              {"changes", changes_json},
              {"not_taken", not_taken},
              {"offsets", OffsetsToJson(read_back)["offsets"]}},
         summary);
    // A write the loader reported as failed fails the restore even when its value reads back.
    if (not_taken.empty() && stopped == nullptr) return std::nullopt;
    console_.err << not_taken_text.str();
    return Failure{cli_exit::kFailure, stopped != nullptr ? stopped : "not every offset took"};
  }

  // What a restore stopped between positions did and did not write.
  Failure StoppedRestore(const std::vector<std::pair<LoaderPosition, int>>& changes,
                         std::size_t restored) {
    Json done = Json::array();
    Json not_done = Json::array();
    std::string not_done_names;
    for (std::size_t i = 0; i < changes.size(); ++i) {
      const LoaderPosition position = changes[i].first;
      if (i < restored) {
        done.push_back(PositionKey(position));
      } else {
        not_done.push_back(PositionKey(position));
        not_done_names += (not_done_names.empty() ? "" : ", ") + PositionName(position);
      }
    }
    Emit(Json{{"file", options_.file},
              {"model", ModelName()},
              {"restored", done},
              {"not_restored", not_done}},
         "Not restored: " + not_done_names + "\n");
    return Stopped("Restored " + std::to_string(restored) + " of " +
                   Plural(changes.size(), "offset", "offsets") + "; stopped");
  }

  std::optional<Failure> Factory() {
    stop_text_ = cli_text::kStoppedNothingDone;
    prompter_.Confirm("Restore the factory offsets of every position?");
    if (Stopping()) return Stopped(cli_text::kStoppedNothingDone);
    Operation("Restoring the factory offsets");
    const bool restored = loader_.RestoreFactoryOffsets();
    Operation("");
    // The failure first: the advice that follows is about offsets that were restored.
    std::optional<Failure> failure;
    if (!restored) {
      failure = LoaderFailure();
      WriteError(failure->text);
      failure->written = true;
    }
    prompter_.ShowMessage(calibration_text::kPickerCaption, calibration_text::kTurnOffAndOn,
                          Prompter::Buttons::kOk, Prompter::Icon::kNone);
    if (failure) return failure;
    OffsetsRecord record;
    if (auto read = ReadOffsets(&record,
                                "the factory offsets were restored; stopped before "
                                "reading them")) {
      return read;
    }
    Emit(OffsetsToJson(record), OffsetsText(record));
    return std::nullopt;
  }

  std::optional<Failure> Service(const std::string& name, bool (*steps)(KestovaLoader&, Prompter&),
                                 const char* command) {
    // The prompt is the command's safe point: the operation has not started when it is answered.
    std::string doing = name;
    doing.front() = static_cast<char>(std::tolower(static_cast<unsigned char>(doing.front())));
    stop_text_ = "stopped before " + doing + "; nothing was done";
    // These commands' OK boxes tell the operator to load discs and close the cover first.
    prompter_.set_ok_waits_for_operator(true);
    Operation(name);
    const bool done = steps(loader_, prompter_);
    Operation("");
    prompter_.set_ok_waits_for_operator(false);
    if (!done) return LoaderFailure();
    Emit(Json{{"command", command}, {"model", ModelName()}, {"done", true}}, name + ": done\n");
    return std::nullopt;
  }

  std::optional<Failure> Firmware() {
    const std::string& file = options_.file;
    std::string error;
    const std::optional<std::uintmax_t> size = RegularFileSize(file, &error);
    if (!size) return Failure{cli_exit::kUsage, error};
    if (*size == 0) return Failure{cli_exit::kUsage, "'" + file + "' is empty"};
    if (*size > kLargestFirmwareFile) {
      return Failure{cli_exit::kUsage, "'" + file + "' is too large to send in one transfer"};
    }
    {
      DiskFile readable;
      if (!readable.OpenForReading(FromUtf8(file))) {
        return Failure{cli_exit::kUsage,
                       "cannot read '" + file + "': " + ToUtf8(readable.ErrorText())};
      }
    }
    stop_text_ = "stopped before sending the firmware; the loader was not changed";
    prompter_.Confirm("Send the firmware '" + file + "' (" + Plural(*size, "byte", "bytes") +
                      ") to the " + ModelName() + ", which runs firmware " + FirmwareVersion() +
                      "? The loader restarts with it.");
    if (Stopping()) return Stopped(stop_text_);
    Operation("Updating the firmware");
    const bool updated = loader_.UpdateFirmware(FromUtf8(file));
    Operation("");
    if (!updated) return LoaderFailure();
    Emit(Json{{"model", ModelName()}, {"firmware", FirmwareVersion()}},
         ToUtf8(app_text::kUpdatedToFirmware) + FirmwareVersion() + "\n");
    return std::nullopt;
  }

  std::string PlaceWord(DrivePlace place) const {
    switch (place) {
      case DrivePlace::kTop:
        return SingleBin() ? "robotic" : "top";
      case DrivePlace::kBottom:
        return "bottom";
      case DrivePlace::kNonRobotic:
        break;
    }
    return "none";
  }

  // Every drive's place from the command line: the named ones where they are named, every other
  // one none, as the drive dialog opens its rows. Refused unless the robot library can reach it.
  std::optional<Failure> DriveLayout(std::vector<DrivePlace>* places) const {
    places->assign(DriveCount(), DrivePlace::kNonRobotic);
    std::vector<bool> named(places->size(), false);
    for (const std::string& assignment : options_.assignments) {
      const std::size_t equals = assignment.find('=');
      std::string letter = equals == std::string::npos ? "" : assignment.substr(0, equals);
      if (!letter.empty() && letter.back() == ':') letter.pop_back();
      const std::string place =
          equals == std::string::npos ? "" : Lower(assignment.substr(equals + 1));
      std::optional<std::size_t> drive;
      for (std::size_t i = 0; i < places->size() && letter.size() == 1; ++i) {
        const std::string wanted(
            1, static_cast<char>(std::toupper(static_cast<unsigned char>(letter[0]))));
        if (wanted == DriveLetter(i)) drive = i;
      }
      if (!drive) {
        return Failure{cli_exit::kUsage, "'" + assignment +
                                             "': no such drive (give its letter and a place, "
                                             "as E=top)"};
      }
      if (named[*drive]) {
        return Failure{cli_exit::kUsage, "drive " + DriveLetter(*drive) + " is named twice"};
      }
      named[*drive] = true;
      if (place == "none") {
        (*places)[*drive] = DrivePlace::kNonRobotic;
      } else if (place == "top" || (SingleBin() && place == "robotic")) {
        (*places)[*drive] = DrivePlace::kTop;
      } else if (place == "bottom" && !SingleBin()) {
        (*places)[*drive] = DrivePlace::kBottom;
      } else {
        return Failure{cli_exit::kUsage,
                       "'" + assignment + "': the place is " +
                           (SingleBin() ? "robotic or none" : "top, bottom or none")};
      }
    }
    for (std::size_t i = 0; i < places->size(); ++i) {
      if ((*places)[i] == DrivePlace::kNonRobotic) continue;
      for (std::size_t j = i + 1; j < places->size(); ++j) {
        if ((*places)[j] == (*places)[i]) {
          return Failure{cli_exit::kUsage, "drives " + DriveLetter(i) + " and " + DriveLetter(j) +
                                               " are both given the " + PlaceWord((*places)[i]) +
                                               " place; a place holds one drive"};
        }
      }
    }
    // The robot library places drives and has no call that takes one out of its place: a drive
    // that is at a place and is to be none would stay there, beside the drive given its place.
    for (std::size_t i = 0; i < places->size(); ++i) {
      const std::uint32_t position = RoboticPosition(i);
      const bool placed = position == 0 || (position == 1 && !SingleBin());
      if ((*places)[i] != DrivePlace::kNonRobotic || !placed) continue;
      // A place no drive is given, to show what the command line could say.
      std::vector<DrivePlace> offered{DrivePlace::kTop};
      if (!SingleBin()) offered.push_back(DrivePlace::kBottom);
      std::string example;
      for (DrivePlace free : offered) {
        if (std::find(places->begin(), places->end(), free) == places->end()) {
          example = " (as " + DriveLetter(i) + "=" + PlaceWord(free) + ")";
          break;
        }
      }
      return Failure{cli_exit::kUsage,
                     "drive " + DriveLetter(i) + " is at the " + PlaceOf(position) + " place" +
                         (named[i] ? "" : " and is not named") +
                         "; the robot library cannot take a drive out of its place, so name a "
                         "place for it" +
                         example};
    }
    return std::nullopt;
  }

  std::optional<Failure> AssignDrives() {
    std::vector<DrivePlace> places;
    if (auto refused = DriveLayout(&places)) return refused;
    Operation("Re-initialising the drives");
    const bool reinitialised = loader_.ReinitDrives();
    Operation("");
    if (!reinitialised) return LoaderFailure();
    if (Stopping())
      return Stopped("stopped after re-initialising the drives; no drive was assigned");
    places.resize(DriveCount(), DrivePlace::kNonRobotic);
    std::string last_failure;
    const bool assigned =
        AssignRoboticDrives(loader_, places, [this, &last_failure](const std::wstring& text) {
          last_failure = ToUtf8(text);
          WriteError(last_failure);
        });
    // As after the drive dialog: the records now carry the places.
    loader_.RefreshRobotInfo();
    Emit(IdentityJson(), IdentityText());
    if (!assigned) return Failure{cli_exit::kFailure, last_failure, /*written=*/true};
    return std::nullopt;
  }

  const CliOptions& options_;
  const CliConsole& console_;
  KestovaLoader& loader_;
  TerminalPrompter& prompter_;
  ProgressPauses* progress_;
  PositionSteps steps_;
  std::optional<Json> document_;
  // What a stop at the command's question means.
  std::string stop_text_ = cli_text::kStoppedNothingDone;
};

// The end of every run: the failure's line on standard error and, with --json, one document on
// standard output, the command's report with the failure added, or the failure alone.
int Finish(const CliConsole& console, bool json, const Outcome& outcome) {
  if (!outcome.error.empty() && !outcome.error_written) {
    console.err << cli_text::kProgram << ": " << outcome.error << '\n';
    console.err.flush();
  }
  if (json) {
    Json document = outcome.document.value_or(Json::object());
    if (outcome.exit_status != cli_exit::kDone) {
      document["error"] = outcome.error;
      document["exit"] = outcome.exit_status;
    }
    if (outcome.document || outcome.exit_status != cli_exit::kDone) {
      console.out << document.dump(2) << '\n';
      console.out.flush();
    }
  }
  return outcome.exit_status;
}

Outcome FailedWith(int exit_status, const std::string& text) {
  Outcome outcome;
  outcome.exit_status = exit_status;
  outcome.error = text;
  return outcome;
}

// A failure found after the command ended (a trace that could not be written): it fails a run
// that had succeeded, and is written besides the failure of one that had not.
using LateCheck = std::function<std::optional<std::string>()>;

int Execute(const CliOptions& options, const CliConsole& console, LoaderSeams seams,
            const LateCheck& late_check = nullptr) {
  std::optional<OffsetsRecord> restore_file;
  if (options.command == Command::kOffsetsRestore) {
    std::string error;
    const std::optional<std::string> text =
        ReadRegularFile(options.file, kLargestOffsetsFile, &error);
    if (text) {
      std::string what;
      restore_file = ParseOffsetsFile(*text, &what);
      if (!restore_file) error = "'" + options.file + "' is no readable offsets file: " + what;
    }
    if (!restore_file) return Finish(console, options.json, FailedWith(cli_exit::kUsage, error));
  }
  std::unique_ptr<ProgressPauses> progress;
  if (console.error_is_terminal) {
    progress = std::make_unique<ProgressPauses>(*seams.pauses, console.err);
    seams.pauses = progress.get();
  }
  TerminalPrompter prompter(console.in, console.err, console.input_is_terminal, options.yes);
  if (progress != nullptr) prompter.set_before_writing([&progress] { progress->Clear(); });
  prompter.set_stop(console.stop);
  StartRobotLibrary(*seams.library);
  std::wstring error;
  std::unique_ptr<KestovaLoader> loader = DetectLoader(seams, &error);
  Outcome outcome;
  if (loader == nullptr) {
    outcome = FailedWith(error == app_text::kNoRobots || error == app_text::kMultipleLoaders
                             ? cli_exit::kNoLoader
                             : cli_exit::kFailure,
                         ToUtf8(error));
  } else if (!loader->RefreshRobotInfo()) {
    outcome = FailedWith(cli_exit::kFailure, ToUtf8(loader->GetLastErrorText()));
  } else {
    CommandRun run(options, console, *loader, prompter, progress.get());
    outcome = run.Execute(restore_file);
  }
  // As the main window's Exit: the library ends before the loader object goes.
  seams.library->Destroy();
  loader.reset();
  progress.reset();
  if (late_check) {
    if (const std::optional<std::string> late = late_check()) {
      if (outcome.exit_status == cli_exit::kDone) {
        outcome.exit_status = cli_exit::kFailure;
        outcome.error = *late;
      } else {
        console.err << cli_text::kProgram << ": " << *late << '\n';
      }
    }
  }
  return Finish(console, options.json, outcome);
}

// Ends the program before any loader is touched, or gives the options.
std::optional<CliOptions> ParseOrReport(const std::vector<std::string>& arguments,
                                        const CliConsole& console, int* status) {
  ParseOutcome parsed = Parse(arguments);
  if (parsed.options) return parsed.options;
  *status = parsed.exit_status;
  console.out << parsed.output;
  console.out.flush();
  if (!parsed.error.empty()) {
    console.err << cli_text::kProgram << ": " << parsed.error << '\n'
                << cli_text::kUsageHint << '\n';
    // The document a script asked for, though the rest of the line could not be read.
    if (std::find(arguments.begin(), arguments.end(), "--json") != arguments.end()) {
      console.out << Json{{"error", parsed.error}, {"exit", parsed.exit_status}}.dump(2) << '\n';
      console.out.flush();
    }
  }
  return std::nullopt;
}

}  // namespace

int KestovaCli::Run(const std::vector<std::string>& arguments, const std::string& executable) {
  int status = cli_exit::kDone;
  const std::optional<CliOptions> options = ParseOrReport(arguments, console_, &status);
  if (!options) return status;
  std::string error;
  const std::unique_ptr<Bindings> bindings =
      KestovaUtilitiesApp::Bind(options->binding, executable, console_.pauses, &error);
  if (bindings == nullptr) {
    return Finish(console_, options->json, FailedWith(cli_exit::kFailure, error));
  }
  // The run's own list of loader devices; it goes before the bus its ports were opened on.
  LoaderPortList ports;
  LoaderSeams seams = bindings->Seams();
  seams.ports = &ports;
  const TraceLog* trace = bindings->trace.get();
  return Execute(*options, console_, seams, [trace, &options]() -> std::optional<std::string> {
    if (trace == nullptr || !trace->HasFailed()) return std::nullopt;
    std::string text = "cannot write the trace file '" + options->binding.trace_file + "'";
    if (trace->FailureErrno() != 0) {
      text += ": " + std::generic_category().message(trace->FailureErrno());
    }
    return text;
  });
}

int KestovaCli::RunOn(const std::vector<std::string>& arguments, const LoaderSeams& seams) {
  int status = cli_exit::kDone;
  const std::optional<CliOptions> options = ParseOrReport(arguments, console_, &status);
  if (!options) return status;
  return Execute(*options, console_, seams);
}

std::string KestovaCli::HelpText() { return Parse({"--help"}).output; }

}  // namespace kestova
