/*
 * Reads the loader's offsets position by position, then shows them or saves them to a file; one
 * command puts the factory values back first. Each command fills an OffsetsRecord through
 * ReadOffsets and, once that has succeeded, passes it to OffsetsToJson for the document and to
 * OffsetsText for the console. A stop or a lost read ends the command before that, so a partial
 * list is neither shown nor saved.
 */
#include "cli/OffsetsCommands.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <sstream>

#include "cli/InputFile.h"
#include "cli/TerminalPrompter.h"
#include "loader/KestovaLoader.h"
#include "platform/WideText.h"
#include "steps/StepTexts.h"

namespace kestova {
namespace {

// Flooring to the day, where a cast would round towards zero, keeps the time of day from going
// negative before 1970. 90061.5 seconds after the epoch give day 1 and 01:01:01, so
// "1970-01-02T01:01:01Z".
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

}  // namespace

std::optional<Failure> OffsetsCommand::ReadOffsets(OffsetsRecord* record,
                                                   const std::string& stop_text) {
  record->model = ModelName();
  record->firmware = FirmwareVersion();
  record->time = Utc(console().clock());
  // The loop only appends, so entries of an earlier reading have to go first.
  record->offsets.clear();
  for (LoaderPosition position : OffsetPositionsOf(SingleBin())) {
    if (Stopping()) return Stopped(stop_text);
    const std::optional<int> offset = loader().ReadOffset(position);
    if (!offset) {
      return Failure{cli_exit::kFailure, "Failed to read the " + PositionName(position) +
                                             " offset from the loader - " +
                                             ToUtf8(loader().GetLastErrorText())};
    }
    record->offsets.emplace_back(position, *offset);
  }
  return std::nullopt;
}

std::string OffsetsCommand::OffsetsText(const OffsetsRecord& record) {
  std::ostringstream text;
  for (const auto& [position, offset] : record.offsets) {
    std::string name = PositionName(position) + ":";
    // Pads to 12 columns: "Printer:" has 8 characters and gets 4 spaces. The max keeps a longer
    // name whole, where a plain resize would cut it.
    name.resize(std::max<std::size_t>(name.size(), 12), ' ');
    text << name << offset << '\n';
  }
  return text.str();
}

std::optional<Failure> ShowOffsetsCommand::Run() {
  OffsetsRecord record;
  if (auto failure = ReadOffsets(&record, "stopped; no offset was shown")) return failure;
  Emit(OffsetsToJson(record), OffsetsText(record));
  return std::nullopt;
}

std::optional<Failure> SaveOffsetsCommand::Prepare() {
  if (std::optional<std::string> refused = OutputRefused(options().file)) {
    return Failure{cli_exit::kUsage, *refused};
  }
  return std::nullopt;
}

std::optional<Failure> SaveOffsetsCommand::Run() {
  OffsetsRecord record;
  // The whole reading comes before the file is created, so a stop or a lost read leaves an
  // existing file as it was.
  if (auto failure = ReadOffsets(&record, "stopped; nothing was saved")) return failure;
  const Json document = OffsetsToJson(record);
  const std::string& file = options().file;
  std::string error;
  if (!WriteFileText(file, JsonText(document) + '\n', &error)) {
    return Failure{cli_exit::kFailure, error};
  }
  Emit(Json{{"file", Shown(file)}, {"saved", document}},
       OffsetsText(record) + "Saved to " + Shown(file) + "\n");
  return std::nullopt;
}

std::optional<Failure> FactoryOffsetsCommand::Run() {
  set_stop_text(cli_text::kStoppedNothingDone);
  prompter().Confirm("Restore the factory offsets of every position?");
  // The question may wait long for its answer; a stop made meanwhile still counts here, the last
  // point before the loader is told to restore.
  if (Stopping()) return Stopped(cli_text::kStoppedNothingDone);
  Operation("Restoring the factory offsets");
  const bool restored = loader().RestoreFactoryOffsets();
  Operation("");
  // As the dialog tells it whatever came of the restore: a loader that failed on the way may hold
  // some of the factory values already. The reason comes first, where it is looked for.
  if (!restored) {
    Failure failure = LoaderFailure();
    WriteError(failure.text);
    // Marks the text as already on standard error, for whoever handles the returned failure.
    failure.written = true;
    prompter().ShowMessage(step_text::kPickerCaption, step_text::kTurnOffAndOn,
                           Prompter::Buttons::kOk, Prompter::Icon::kNone);
    return failure;
  }
  prompter().ShowMessage(step_text::kPickerCaption, step_text::kTurnOffAndOn,
                         Prompter::Buttons::kOk, Prompter::Icon::kNone);
  OffsetsRecord record;
  // A failure from here on does not undo the restore, which is why the stop text says that it was
  // done.
  if (auto read = ReadOffsets(&record,
                              "the factory offsets were restored; stopped before "
                              "reading them")) {
    return read;
  }
  Emit(OffsetsToJson(record), OffsetsText(record));
  return std::nullopt;
}

}  // namespace kestova
