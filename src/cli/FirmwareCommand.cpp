#include "cli/FirmwareCommand.h"

#include <cstdint>

#include "cli/InputFile.h"
#include "cli/TerminalPrompter.h"
#include "loader/KestovaLoader.h"
#include "platform/DiskFile.h"
#include "platform/HostPath.h"
#include "platform/WideText.h"
#include "steps/StepTexts.h"

namespace kestova {
namespace {

// The transfer takes the firmware's length as an int.
constexpr std::uintmax_t kLargestFirmwareFile = 0x7FFFFFFF;

}  // namespace

std::optional<Failure> FirmwareCommand::CheckFile(std::uintmax_t* size) const {
  const std::string& file = options().file;
  std::string error;
  const std::optional<std::uintmax_t> found = RegularFileSize(file, &error);
  if (!found) return Failure{cli_exit::kUsage, error};
  if (*found == 0) return Failure{cli_exit::kUsage, Quoted(file) + " is empty"};
  if (*found > kLargestFirmwareFile) {
    return Failure{cli_exit::kUsage, Quoted(file) + " is too large to send in one transfer"};
  }
  DiskFile readable;
  if (!readable.OpenForReading(PathFromHost(file))) {
    return Failure{cli_exit::kUsage,
                   "cannot read " + Quoted(file) + ": " + ToUtf8(readable.ErrorText())};
  }
  *size = *found;
  return std::nullopt;
}

std::optional<Failure> FirmwareCommand::Run() {
  const std::string& file = options().file;
  std::uintmax_t size = 0;
  if (auto refused = CheckFile(&size)) return refused;
  set_stop_text("stopped before sending the firmware; the loader was not changed");
  // The direct link cannot read the version the loader runs.
  const std::string runs = loader().IsDirectLink() ? " over the direct link"
                                                   : ", which runs firmware " + FirmwareVersion();
  prompter().Confirm("Send the firmware " + Quoted(file) + " (" + Plural(size, "byte", "bytes") +
                     ") to the " + ModelName() + runs + "? The loader restarts with it.");
  if (Stopping()) return Stopped(stop_text());
  Operation("Updating the firmware");
  const std::string before = FirmwareVersion();
  const bool updated = loader().UpdateFirmware(PathFromHost(file));
  Operation("");
  if (!updated) return LoaderFailure();
  if (loader().IsDirectLink()) {
    Emit(Json{{"model", ModelName()}, {"channel", cli_text::kDirectLinkChannel}, {"sent", true}},
         ToUtf8(step_text::kFirmwareSentAnswersAgain) + "\n");
    return std::nullopt;
  }
  // The same version again is no proof of an update: the loader may not have taken the file.
  const bool changed = FirmwareVersion() != before;
  Emit(Json{{"model", ModelName()}, {"firmware", FirmwareVersion()}, {"changed", changed}},
       changed ? ToUtf8(step_text::kUpdatedToFirmware) + FirmwareVersion() + "\n"
               : ToUtf8(step_text::kStillReportsFirmware) + FirmwareVersion() +
                     ToUtf8(step_text::kStillReportsFirmwareEnd) + "\n");
  return std::nullopt;
}

}  // namespace kestova
