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

#include "app/AppTexts.h"
#include "app/BindingOptions.h"
#include "app/CommandLine.h"
#include "app/KestovaUtilitiesApp.h"
#include "app/LoaderDetection.h"
#include "app/ServiceSteps.h"
#include "calibration/OffsetRange.h"
#include "calibration/PositionSteps.h"
#include "cli/CliTexts.h"
#include "cli/OffsetsFile.h"
#include "cli/ProgressPauses.h"
#include "cli/TerminalPrompter.h"
#include "drives/DriveAssignment.h"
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
    AddBindingOptions(app, options.binding, virtual_model);
    app.add_flag("--json", options.json, "report as one JSON document on\nstandard output");
    app.add_flag("-y,--yes", options.yes, "answer yes to every question");

    Add(app, "identify", "show the model, firmware and drives", Command::kIdentify);
    CLI::App* offsets = app.add_subcommand("offsets", "the picker's position offsets");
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
    CLI::App* drives = app.add_subcommand("drives", "the recorder drives in the loader");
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
        "loader found. See kestova(1) for examples.");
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

  CLI::App app;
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
  } catch (const CLI::ParseError& error) {
    outcome.exit_status = cli_exit::kUsage;
    outcome.error = error.what();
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

// A failure the command ends with: its exit status and the line for standard error.
struct Failure {
  int exit_status;
  std::string text;
};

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

  // The exit status; failures are written to standard error.
  int Execute(const std::optional<OffsetsRecord>& restore_file) {
    std::optional<Failure> failure;
    switch (options_.command) {
      case Command::kIdentify:
        Emit(IdentityJson(), IdentityText());
        break;
      case Command::kOffsetsShow:
        failure = Show();
        break;
      case Command::kOffsetsSave:
        failure = Save();
        break;
      case Command::kOffsetsRestore:
        failure = Restore(*restore_file);
        break;
      case Command::kOffsetsFactory:
        failure = Factory();
        break;
      case Command::kAlign:
        failure = Service("Aligning the printhead", &AlignPrintheadSteps, "align");
        break;
      case Command::kClean:
        failure = Service("Cleaning the printhead", &CleanPrintheadSteps, "clean");
        break;
      case Command::kCalibrateHeight:
        failure =
            Service("Calibrating the disc height", &CalibrateDiscHeightSteps, "calibrate-height");
        break;
      case Command::kFirmware:
        failure = Firmware();
        break;
      case Command::kDrivesAssign:
        failure = AssignDrives();
        break;
    }
    Operation("");
    if (!failure) return cli_exit::kDone;
    if (!failure->text.empty()) console_.err << cli_text::kProgram << ": " << failure->text << '\n';
    return failure->exit_status;
  }

 private:
  void Operation(const std::string& name) {
    if (progress_ != nullptr) progress_->SetOperation(name);
  }

  // Standard output gets either the JSON document or the text, never both.
  void Emit(const Json& document, const std::string& text) {
    if (options_.json) {
      console_.out << document.dump(2) << '\n';
    } else {
      console_.out << text;
    }
    console_.out.flush();
  }

  // Lines meant for the operator while a command runs: standard output, or standard error when
  // standard output carries JSON.
  std::ostream& Notes() { return options_.json ? console_.err : console_.out; }

  Failure LoaderFailure() const { return {cli_exit::kFailure, ToUtf8(loader_.GetLastErrorText())}; }

  std::string ModelName() const { return ToUtf8(loader_.GetModelName()); }
  std::string FirmwareVersion() const { return ToUtf8(loader_.GetFirmwareVersion()); }
  bool SingleBin() const { return loader_.IsSingleBinModel(); }

  std::string PlaceOf(std::uint32_t robotic_position) const {
    if (robotic_position == 0) return SingleBin() ? "robotic" : "top";
    if (robotic_position == 1 && !SingleBin()) return "bottom";
    return "position " + std::to_string(robotic_position);
  }

  Json IdentityJson() const {
    Json drives = Json::array();
    for (std::uint32_t i = 0; i < loader_.GetDriveCount() && i < KestovaLoader::kMaxDrives; ++i) {
      const int index = static_cast<int>(i);
      const DriveInfoRecord& record = loader_.GetDriveRecord(index);
      const std::uint32_t position = ReadLe32(record, kDriveInfoRoboticPositionOffset);
      drives.push_back({{"letter", ToUtf8(std::wstring(1, loader_.GetDriveLetter(index)))},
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
  std::optional<Failure> ReadOffsets(OffsetsRecord* record) {
    record->model = ModelName();
    record->firmware = FirmwareVersion();
    record->time = Utc(console_.clock());
    record->offsets.clear();
    for (LoaderPosition position : PositionSteps::PositionsOf(SingleBin())) {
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
    if (auto failure = ReadOffsets(&record)) return failure;
    Emit(OffsetsToJson(record), OffsetsText(record));
    return std::nullopt;
  }

  std::optional<Failure> Save() {
    OffsetsRecord record;
    if (auto failure = ReadOffsets(&record)) return failure;
    const Json document = OffsetsToJson(record);
    {
      std::ofstream file(std::filesystem::u8path(options_.file), std::ios::binary);
      file << document.dump(2) << '\n';
      file.close();
      if (!file) return Failure{cli_exit::kFailure, "cannot write '" + options_.file + "'"};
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
    if (auto failure = ReadOffsets(&current)) return failure;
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
    if (!changes.empty()) {
      prompter_.Confirm("Write " + std::to_string(changes.size()) +
                        (changes.size() == 1 ? " offset" : " offsets") +
                        " to the loader? Each position gets a disc from the right bin.");
      Operation("Restoring offsets");
      // The dialog's "Set offset and move to" for each position, with its tray closed again when
      // the next position is taken, and the dialog's Close at the end.
      LoaderPosition previous = RightBin;
      for (const auto& [position, offset] : changes) {
        steps_.ClosePositionTray(previous);
        const OffsetWrite written = steps_.SetOffsetAndMoveTo(offset, position);
        if (written != OffsetWrite::kWritten) {
          stopped = written == OffsetWrite::kFailed ? "the restore stopped at an offset not set"
                                                    : "the restore stopped at the disc prompt";
          break;
        }
        previous = position;
      }
      steps_.ClosePositionTray(previous);
      if (loader_.IsDiscInPicker()) {
        loader_.MoveTo(RightBin);
        loader_.DropDisc();
      }
      Operation("");
    }
    OffsetsRecord read_back;
    if (auto failure = ReadOffsets(&read_back)) return failure;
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
    } else if (not_taken.empty()) {
      summary = "Restored " + std::to_string(changes.size()) +
                (changes.size() == 1 ? " offset" : " offsets") +
                "; every offset reads back as saved.\n";
    }
    Emit(Json{{"file", options_.file},
              {"model", ModelName()},
              {"changes", changes_json},
              {"not_taken", not_taken},
              {"offsets", OffsetsToJson(read_back)["offsets"]}},
         summary);
    if (not_taken.empty()) return std::nullopt;
    console_.err << not_taken_text.str();
    return Failure{cli_exit::kFailure, stopped != nullptr ? stopped : "not every offset took"};
  }

  std::optional<Failure> Factory() {
    prompter_.Confirm("Restore the factory offsets of every position?");
    Operation("Restoring the factory offsets");
    const bool restored = steps_.RestoreFactoryOffsets();
    Operation("");
    if (!restored) return LoaderFailure();
    OffsetsRecord record;
    if (auto failure = ReadOffsets(&record)) return failure;
    Emit(OffsetsToJson(record), OffsetsText(record));
    return std::nullopt;
  }

  std::optional<Failure> Service(const std::string& name, bool (*steps)(KestovaLoader&, Prompter&),
                                 const char* command) {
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
    Operation("Updating the firmware");
    const bool updated = loader_.UpdateFirmware(FromUtf8(options_.file));
    Operation("");
    if (!updated) return LoaderFailure();
    Emit(Json{{"model", ModelName()}, {"firmware", FirmwareVersion()}},
         ToUtf8(app_text::kUpdatedToFirmware) + FirmwareVersion() + "\n");
    return std::nullopt;
  }

  std::optional<Failure> AssignDrives() {
    std::vector<DrivePlace> places(
        std::min<std::size_t>(loader_.GetDriveCount(), KestovaLoader::kMaxDrives),
        DrivePlace::kNonRobotic);
    for (const std::string& assignment : options_.assignments) {
      const std::size_t equals = assignment.find('=');
      std::string letter = equals == std::string::npos ? "" : assignment.substr(0, equals);
      if (!letter.empty() && letter.back() == ':') letter.pop_back();
      const std::string place =
          equals == std::string::npos ? "" : Lower(assignment.substr(equals + 1));
      std::optional<std::size_t> drive;
      for (std::size_t i = 0; i < places.size() && letter.size() == 1; ++i) {
        const wint_t wanted =
            static_cast<wint_t>(std::toupper(static_cast<unsigned char>(letter[0])));
        if (wanted ==
            std::towupper(static_cast<wint_t>(loader_.GetDriveLetter(static_cast<int>(i))))) {
          drive = i;
        }
      }
      if (!drive) {
        return Failure{cli_exit::kUsage, "'" + assignment +
                                             "': no such drive (give its letter and a place, "
                                             "as E=top)"};
      }
      if (place == "none") {
        places[*drive] = DrivePlace::kNonRobotic;
      } else if (place == "top" || (SingleBin() && place == "robotic")) {
        places[*drive] = DrivePlace::kTop;
      } else if (place == "bottom" && !SingleBin()) {
        places[*drive] = DrivePlace::kBottom;
      } else {
        return Failure{cli_exit::kUsage,
                       "'" + assignment + "': the place is " +
                           (SingleBin() ? "robotic or none" : "top, bottom or none")};
      }
    }
    Operation("Re-initialising the drives");
    const bool reinitialised = loader_.ReinitDrives();
    Operation("");
    if (!reinitialised) return LoaderFailure();
    places.resize(std::min<std::size_t>(loader_.GetDriveCount(), KestovaLoader::kMaxDrives),
                  DrivePlace::kNonRobotic);
    const bool assigned = AssignRoboticDrives(loader_, places, [this](const std::wstring& text) {
      console_.err << cli_text::kProgram << ": " << ToUtf8(text) << '\n';
    });
    // As after the drive dialog: the records now carry the places.
    loader_.RefreshRobotInfo();
    Emit(IdentityJson(), IdentityText());
    if (!assigned) return Failure{cli_exit::kFailure, ""};
    return std::nullopt;
  }

  const CliOptions& options_;
  const CliConsole& console_;
  KestovaLoader& loader_;
  TerminalPrompter& prompter_;
  ProgressPauses* progress_;
  PositionSteps steps_;
};

// Reads and checks the file a restore writes from, before any loader is touched.
std::optional<OffsetsRecord> ReadRestoreFile(const std::string& path, std::string* error) {
  std::ifstream file(std::filesystem::u8path(path), std::ios::binary);
  if (!file) {
    *error = "cannot read '" + path + "'";
    return std::nullopt;
  }
  std::ostringstream text;
  text << file.rdbuf();
  std::string what;
  std::optional<OffsetsRecord> record = ParseOffsetsFile(text.str(), &what);
  if (!record) *error = "'" + path + "' is no readable offsets file: " + what;
  return record;
}

int Execute(const CliOptions& options, const CliConsole& console, LoaderSeams seams) {
  std::optional<OffsetsRecord> restore_file;
  if (options.command == Command::kOffsetsRestore) {
    std::string error;
    restore_file = ReadRestoreFile(options.file, &error);
    if (!restore_file) {
      console.err << cli_text::kProgram << ": " << error << '\n';
      return cli_exit::kUsage;
    }
  }
  std::unique_ptr<ProgressPauses> progress;
  if (console.error_is_terminal) {
    progress = std::make_unique<ProgressPauses>(*seams.pauses, console.err);
    seams.pauses = progress.get();
  }
  TerminalPrompter prompter(console.in, console.err, console.input_is_terminal, options.yes);
  if (progress != nullptr) prompter.set_before_writing([&progress] { progress->Clear(); });
  StartRobotLibrary(*seams.library);
  std::wstring error;
  std::unique_ptr<KestovaLoader> loader = DetectLoader(seams, &error);
  int status;
  if (loader == nullptr) {
    status = error == app_text::kNoRobots || error == app_text::kMultipleLoaders
                 ? cli_exit::kNoLoader
                 : cli_exit::kFailure;
    console.err << cli_text::kProgram << ": " << ToUtf8(error) << '\n';
  } else if (!loader->RefreshRobotInfo()) {
    status = cli_exit::kFailure;
    console.err << cli_text::kProgram << ": " << ToUtf8(loader->GetLastErrorText()) << '\n';
  } else {
    CommandRun run(options, console, *loader, prompter, progress.get());
    try {
      status = run.Execute(restore_file);
    } catch (const PromptDeclined& declined) {
      if (progress != nullptr) progress->SetOperation("");
      console.err << cli_text::kProgram << ": " << declined.what() << '\n';
      status = cli_exit::kUsage;
    }
  }
  // As the main window's Exit: the library ends before the loader object goes.
  seams.library->Destroy();
  loader.reset();
  return status;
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
    console_.err << cli_text::kProgram << ": " << error << '\n';
    return cli_exit::kFailure;
  }
  // The run's own list of loader devices; it goes before the bus its ports were opened on.
  LoaderPortList ports;
  LoaderSeams seams = bindings->Seams();
  seams.ports = &ports;
  return Execute(*options, console_, seams);
}

int KestovaCli::RunOn(const std::vector<std::string>& arguments, const LoaderSeams& seams) {
  int status = cli_exit::kDone;
  const std::optional<CliOptions> options = ParseOrReport(arguments, console_, &status);
  if (!options) return status;
  return Execute(*options, console_, seams);
}

std::string KestovaCli::HelpText() { return Parse({"--help"}).output; }

}  // namespace kestova
