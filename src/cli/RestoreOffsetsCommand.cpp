// The offsets restore, the longest of the offsets commands, in a file of its own.
#include <algorithm>
#include <cstdint>
#include <sstream>

#include "cli/InputFile.h"
#include "cli/OffsetsCommands.h"
#include "cli/StoppingPauses.h"
#include "cli/TerminalPrompter.h"
#include "loader/KestovaLoader.h"
#include "platform/JournalLines.h"
#include "platform/ShownText.h"
#include "platform/WideText.h"

namespace kestova {
namespace {

// The files a restore reads are a few hundred bytes; anything this large is no offsets file.
constexpr std::uintmax_t kLargestOffsetsFile = std::uintmax_t{1024} * 1024;
// Looks at the picker before a disc is left in it for want of an answer.
constexpr int kPickerLooks = 3;

}  // namespace

std::optional<Failure> RestoreOffsetsCommand::Prepare() {
  const std::string& file = options().file;
  std::string error;
  const std::optional<std::string> text = ReadRegularFile(file, kLargestOffsetsFile, &error);
  if (text) {
    std::string what;
    saved_ = ParseOffsetsFile(*text, &what);
    if (!saved_) error = Quoted(file) + " is no readable offsets file: " + what;
  }
  if (!saved_) return Failure{cli_exit::kUsage, error};
  return std::nullopt;
}

std::optional<Failure> RestoreOffsetsCommand::Run() {
  if (auto failure = CheckFile()) return failure;
  NoteFirmware();
  OffsetsRecord current;
  if (auto failure = ReadOffsets(&current, cli_text::kStoppedNothingDone)) return failure;
  const std::vector<Change> changes = ChangesFrom(current);
  Writes writes;
  if (!changes.empty()) {
    writes = Write(changes);
    if (writes.interrupted) return StoppedRestore(changes, writes.restored);
  }
  return ReadBack(changes, writes);
}

// The checks that keep a file from reaching the loader: its model, its positions, its ranges.
std::optional<Failure> RestoreOffsetsCommand::CheckFile() const {
  const OffsetsRecord& saved = *saved_;
  const std::optional<RestoreRefusal> refusal =
      CheckRestorable(IsSingleBinModelName(saved.model), saved.offsets, SingleBin());
  if (!refusal) return std::nullopt;
  const std::string file = Quoted(options().file);
  const std::string position = PositionName(refusal->position);
  switch (refusal->reason) {
    case RestoreRefusal::Reason::kOtherModel:
      return Failure{cli_exit::kUsage, file + " holds the offsets of a " + ShownUtf8(saved.model) +
                                           "; this loader is a " + ModelName()};
    case RestoreRefusal::Reason::kForeignPosition:
      return Failure{cli_exit::kUsage, file + " holds a " + position + " offset, a position the " +
                                           ModelName() + " has not"};
    case RestoreRefusal::Reason::kUnreportable:
      return Failure{cli_exit::kUsage, "the " + position + " offset in " + file + ", " +
                                           std::to_string(refusal->offset) +
                                           ", is outside what the position can report (" +
                                           std::to_string(refusal->range.low) + " to " +
                                           std::to_string(refusal->range.high) + ")"};
    case RestoreRefusal::Reason::kMissingPosition:
      break;
  }
  return Failure{cli_exit::kUsage, file + " has no " + position + " offset"};
}

void RestoreOffsetsCommand::NoteFirmware() {
  // The direct link cannot read the version to compare.
  if (loader().IsDirectLink()) return;
  if (saved_->firmware == FirmwareVersion()) return;
  Notes() << "Note: the offsets were saved under firmware " << ShownUtf8(saved_->firmware)
          << "; the loader runs " << FirmwareVersion() << ".\n";
}

// In the dialog's list order, as an operator would go down the list; each change is noted as it
// is found.
std::vector<RestoreOffsetsCommand::Change> RestoreOffsetsCommand::ChangesFrom(
    const OffsetsRecord& current) {
  std::vector<Change> changes = ChangesToRestore(current.offsets, saved_->offsets);
  for (const Change& change : changes) {
    Notes() << PositionName(change.position) << ": " << change.from << " -> " << change.to << '\n';
  }
  Notes().flush();
  return changes;
}

// The dialog's "Set offset and move to" for each position, with its tray closed again when the
// next position is taken, and the dialog's Close at the end. Each position is a safe point; so is
// the disc prompt, where nothing has been written for the position.
RestoreOffsetsCommand::Writes RestoreOffsetsCommand::Write(const std::vector<Change>& changes) {
  set_stop_text(cli_text::kStoppedNothingDone);
  prompter().Confirm("Write " + Plural(changes.size(), "offset", "offsets") +
                     " to the loader? Each position gets a disc from the right bin.");
  Operation("Restoring offsets");
  // A position runs to its end, so that its offset is told as written or not, and so does the
  // way out (the tray closed, the disc put back): the positions are the restore's safe points.
  const StoppingPauses::Held held(stopping());
  Writes writes;
  LoaderPosition previous = RightBin;
  try {
    for (const Change& change : changes) {
      if (Stopping()) {
        writes.interrupted = true;
        break;
      }
      ClosePositionTray(loader(), previous);
      previous = change.position;
      loader().NoteOffsetSent(false);
      const OffsetWrite written =
          SetOffsetAndMoveToSteps(loader(), prompter(), change.to, change.position);
      // What the loader received counts, whatever came after: its offset is set.
      if (written == OffsetWrite::kWritten || loader().LastOffsetSent()) ++writes.restored;
      if (written != OffsetWrite::kWritten) {
        switch (written) {
          case OffsetWrite::kFailed:
            writes.stopped = loader().LastOffsetSent()
                                 ? "the restore stopped: the loader received the " +
                                       PositionName(change.position) +
                                       " offset but did not move there"
                                 : "the restore stopped at an offset not set";
            // Why, while it is the loader's last text: what follows may fail for the same cause.
            if (!loader().GetLastErrorText().empty()) {
              *writes.stopped += " - " + ToUtf8(loader().GetLastErrorText());
            }
            break;
          case OffsetWrite::kPickFailed:
            writes.stopped = "the restore stopped: the loader could not pick a disc - " +
                             ToUtf8(loader().GetLastErrorText());
            break;
          default:
            writes.stopped = "the restore stopped at the disc prompt";
            break;
        }
        break;
      }
    }
  } catch (const CommandStopped&) {
    writes.interrupted = true;
  }
  ClosePositionTray(loader(), previous);
  ReturnDisc();
  Operation("");
  return writes;
}

// A picker whose state cannot be read may hold a disc: it is asked again, and when it never
// answers the operator hears that a disc may be left in it.
void RestoreOffsetsCommand::ReturnDisc() {
  std::optional<LoaderSnapshot> look;
  for (int tries = 0; tries < kPickerLooks && !look; ++tries) look = loader().ReadSnapshot();
  if (!look) {
    // Beside the failure's own line, where an operator looks for what went wrong.
    console().err << "Note: the picker may still hold a disc (its state could not be read - "
                  << ToUtf8(loader().GetLastErrorText())
                  << "); take it out before the next command.\n";
    console().err.flush();
    return;
  }
  if (!look->disc_in_picker) return;
  loader().MoveTo(RightBin);
  loader().DropDisc();
}

std::optional<Failure> RestoreOffsetsCommand::ReadBack(const std::vector<Change>& changes,
                                                       const Writes& writes) {
  OffsetsRecord read_back;
  const std::string written = "Restored " + Plural(writes.restored, "offset", "offsets");
  const std::string stop_text = changes.empty() ? cli_text::kStoppedNothingDone
                                                : written + "; stopped before reading them back";
  if (auto failure = ReadOffsets(&read_back, stop_text)) {
    if (!changes.empty() && failure->exit_status == cli_exit::kFailure) {
      failure->text = written + " but could not read them back: " + failure->text;
      // A restore that stopped says first where and why: a loader that went away fails the
      // read-back too, and that is not the news.
      if (writes.stopped) {
        failure->text = *writes.stopped + "; r" + failure->text.substr(1);
      }
    }
    return failure;
  }
  return Report(changes, writes, read_back);
}

RestoreOffsetsCommand::NotTaken RestoreOffsetsCommand::NotTakenIn(
    const OffsetsRecord& read_back) const {
  NotTaken not_taken;
  std::ostringstream text;
  for (const auto& [position, offset] : read_back.offsets) {
    const int wanted = OffsetAt(saved_->offsets, position);
    if (offset == wanted) continue;
    not_taken.json.push_back(
        {{"position", PositionKey(position)}, {"saved", wanted}, {"reads", offset}});
    text << PositionName(position) << " did not take: saved " << wanted << ", reads " << offset
         << '\n';
  }
  not_taken.text = text.str();
  return not_taken;
}

std::optional<Failure> RestoreOffsetsCommand::Report(const std::vector<Change>& changes,
                                                     const Writes& writes,
                                                     const OffsetsRecord& read_back) {
  const NotTaken not_taken = NotTakenIn(read_back);
  const bool every_write_took = not_taken.json.empty() && !writes.stopped;
  std::string summary;
  if (changes.empty()) {
    summary = "Every offset already has its saved value.\n";
  } else if (every_write_took) {
    summary = "Restored " + Plural(changes.size(), "offset", "offsets") +
              "; every offset reads back as saved.\n";
  }
  Json changes_json = Json::array();
  for (const Change& change : changes) {
    changes_json.push_back(
        {{"position", PositionKey(change.position)}, {"from", change.from}, {"to", change.to}});
  }
  Emit(Json{{"file", Shown(options().file)},
            {"model", ModelName()},
            {"changes", changes_json},
            {"not_taken", not_taken.json},
            {"offsets", OffsetsToJson(read_back)["offsets"]}},
       summary);
  // A write the loader reported as failed fails the restore even when its value reads back.
  if (every_write_took) return std::nullopt;
  if (!not_taken.text.empty()) {
    console().err << FailureLines << not_taken.text;
    console().err.flush();
  }
  return Failure{cli_exit::kFailure, writes.stopped.value_or("not every offset took")};
}

// What a restore stopped between positions did and did not write.
Failure RestoreOffsetsCommand::StoppedRestore(const std::vector<Change>& changes,
                                              std::size_t restored) {
  Json done = Json::array();
  Json not_done = Json::array();
  std::string not_done_names;
  for (std::size_t i = 0; i < changes.size(); ++i) {
    const LoaderPosition position = changes[i].position;
    if (i < restored) {
      done.push_back(PositionKey(position));
    } else {
      not_done.push_back(PositionKey(position));
      not_done_names += (not_done_names.empty() ? "" : ", ") + PositionName(position);
    }
  }
  Emit(Json{{"file", Shown(options().file)},
            {"model", ModelName()},
            {"restored", done},
            {"not_restored", not_done}},
       "Not restored: " + not_done_names + "\n");
  return Stopped("Restored " + std::to_string(restored) + " of " +
                 Plural(changes.size(), "offset", "offsets") + "; stopped");
}

}  // namespace kestova
