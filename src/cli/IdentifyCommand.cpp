#include "cli/IdentifyCommand.h"

#include <algorithm>
#include <cwctype>
#include <sstream>

#include "loader/KestovaLoader.h"
#include "platform/HostPath.h"
#include "platform/WideText.h"

namespace kestova {

std::size_t DriveCount(const KestovaLoader& loader) {
  // A reported count above kMaxDrives is cut to it, which keeps the indexes of loops over the
  // drives below that bound.
  return std::min<std::size_t>(loader.GetDriveCount(), KestovaLoader::kMaxDrives);
}

std::string DriveLetter(const KestovaLoader& loader, std::size_t drive) {
  const wchar_t letter = loader.GetDriveLetter(static_cast<int>(drive));
  return ToUtf8(std::wstring(1, static_cast<wchar_t>(std::towupper(static_cast<wint_t>(letter)))));
}

std::uint32_t RoboticPosition(const KestovaLoader& loader, std::size_t drive) {
  return ReadLe32(loader.GetDriveRecord(static_cast<int>(drive)), kDriveInfoRoboticPositionOffset);
}

std::string PlaceOf(KestovaLoader& loader, std::uint32_t robotic_position) {
  const bool single_bin = loader.IsSingleBinModel();
  if (robotic_position == 0) return single_bin ? "robotic" : "top";
  // On a single-bin model position 1 is not a place, so it falls through and reads "position 1".
  if (robotic_position == 1 && !single_bin) return "bottom";
  return "position " + std::to_string(robotic_position);
}

Json IdentityJson(KestovaLoader& loader, bool virtual_loader) {
  // Neither the firmware version nor the drives can be read without the robot library.
  if (loader.IsDirectLink()) {
    return Json{{"model", ToUtf8(loader.GetModelName())},
                {"virtual", virtual_loader},
                {"channel", cli_text::kDirectLinkChannel},
                {"single_bin", loader.IsSingleBinModel()}};
  }
  return Json{{"model", ToUtf8(loader.GetModelName())},
              {"virtual", virtual_loader},
              {"firmware", ToUtf8(loader.GetFirmwareVersion())},
              {"single_bin", loader.IsSingleBinModel()},
              {"drives", DrivesJson(loader)}};
}

Json DrivesJson(KestovaLoader& loader) {
  Json drives = Json::array();
  for (std::size_t i = 0; i < DriveCount(loader); ++i) {
    const DriveInfoRecord& record = loader.GetDriveRecord(static_cast<int>(i));
    const std::uint32_t position = RoboticPosition(loader, i);
    drives.push_back({{"letter", DriveLetter(loader, i)},
                      {"name", ShownPath(ReadUtf16LeText(record, kDriveInfoNameOffset))},
                      {"robotic_position", position},
                      {"place", PlaceOf(loader, position)}});
  }
  return drives;
}

std::string DrivesText(KestovaLoader& loader) {
  std::ostringstream text;
  for (const Json& drive : DrivesJson(loader)) {
    text << "Drive " << drive["letter"].get<std::string>() << ":   "
         << drive["name"].get<std::string>() << " (" << drive["place"].get<std::string>() << ")\n";
  }
  return text.str();
}

std::string IdentityText(KestovaLoader& loader, bool virtual_loader) {
  // A trainee, or a technician who started the wrong menu entry, sees it on the first line.
  const std::string model_line = "Model:     " + ToUtf8(loader.GetModelName()) +
                                 (virtual_loader ? cli_text::kVirtualLoaderMark : "") + '\n';
  if (loader.IsDirectLink()) {
    return model_line +
           "Channel:   direct link (no robot library: no firmware version, no drives)\n";
  }
  return model_line + "Firmware:  " + ToUtf8(loader.GetFirmwareVersion()) + '\n' +
         DrivesText(loader);
}

std::optional<Failure> IdentifyCommand::Run() {
  if (loader().IsDirectLink()) return IdentifyOnTheDirectLink();
  Emit(IdentityJson(loader(), VirtualLoader()), IdentityText(loader(), VirtualLoader()));
  return DrivesNotListed();
}

// The model comes from the USB device, which is there whether or not the loader answers: one
// status packet says that it does.
std::optional<Failure> IdentifyCommand::IdentifyOnTheDirectLink() {
  const std::optional<LoaderSnapshot> look = loader().ReadSnapshot();
  Json identity = IdentityJson(loader(), VirtualLoader());
  identity["answers"] = look.has_value();
  std::string text = IdentityText(loader(), VirtualLoader());
  if (look) text += std::string("Loader:    answers (state ") + look->state + ")\n";
  Emit(identity, text);
  if (look) return std::nullopt;
  return Failure{cli_exit::kFailure,
                 cli_text::kNoAnswerOnDirectLink + ToUtf8(loader().GetLastErrorText())};
}

std::optional<Failure> ShowDrivesCommand::Run() {
  const std::size_t count = DriveCount(loader());
  Emit(Json{{"model", ModelName()}, {"single_bin", SingleBin()}, {"drives", DrivesJson(loader())}},
       count == 0 ? "No drive: the robot library lists none in the " + ModelName() + ".\n"
                  : DrivesText(loader()));
  return DrivesNotListed();
}

}  // namespace kestova
