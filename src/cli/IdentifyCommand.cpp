#include "cli/IdentifyCommand.h"

#include <algorithm>
#include <cwctype>
#include <sstream>

#include "loader/KestovaLoader.h"
#include "platform/HostPath.h"
#include "platform/WideText.h"

namespace kestova {

std::size_t DriveCount(const KestovaLoader& loader) {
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
  if (robotic_position == 1 && !single_bin) return "bottom";
  return "position " + std::to_string(robotic_position);
}

Json IdentityJson(KestovaLoader& loader) {
  // Neither the firmware version nor the drives can be read without the robot library.
  if (loader.IsDirectLink()) {
    return Json{{"model", ToUtf8(loader.GetModelName())},
                {"channel", cli_text::kDirectLinkChannel},
                {"single_bin", loader.IsSingleBinModel()}};
  }
  Json drives = Json::array();
  for (std::size_t i = 0; i < DriveCount(loader); ++i) {
    const DriveInfoRecord& record = loader.GetDriveRecord(static_cast<int>(i));
    const std::uint32_t position = RoboticPosition(loader, i);
    drives.push_back({{"letter", DriveLetter(loader, i)},
                      {"name", ShownPath(ReadUtf16LeText(record, kDriveInfoNameOffset))},
                      {"robotic_position", position},
                      {"place", PlaceOf(loader, position)}});
  }
  return Json{{"model", ToUtf8(loader.GetModelName())},
              {"firmware", ToUtf8(loader.GetFirmwareVersion())},
              {"single_bin", loader.IsSingleBinModel()},
              {"drives", drives}};
}

std::string IdentityText(KestovaLoader& loader) {
  if (loader.IsDirectLink()) {
    return "Model:     " + ToUtf8(loader.GetModelName()) + '\n' +
           "Channel:   direct link (no robot library: no firmware version, no drives)\n";
  }
  const Json identity = IdentityJson(loader);
  std::ostringstream text;
  text << "Model:     " << ToUtf8(loader.GetModelName()) << '\n'
       << "Firmware:  " << ToUtf8(loader.GetFirmwareVersion()) << '\n';
  for (const Json& drive : identity["drives"]) {
    text << "Drive " << drive["letter"].get<std::string>() << ":   "
         << drive["name"].get<std::string>() << " (" << drive["place"].get<std::string>() << ")\n";
  }
  return text.str();
}

std::optional<Failure> IdentifyCommand::Run() {
  Emit(IdentityJson(loader()), IdentityText(loader()));
  return std::nullopt;
}

}  // namespace kestova
