/*
 * Asks the robot library which robots are attached, accepts exactly one, and has the loader object
 * made from the model name in that robot's information record. When enumeration, the count or the
 * information call rules a loader out, the result is null and error_text holds the message for the
 * user.
 */
#include "app/LoaderDetection.h"

#include <array>

#include "app/AppTexts.h"
#include "loader/LoaderTexts.h"
#include "loader/RobotLibrary.h"
#include "models/LoaderFactory.h"
#include "platform/WideText.h"

namespace kestova {

void StartRobotLibrary(RobotLibrary& library) {
  library.Initialize();
  // The paths are char16_t literals, so their units stay 16 bits wide even where wchar_t has 32.
  library.SetupDebugging(reinterpret_cast<const RobotLibChar*>(app_text::kLibraryDebugLog),
                         app_text::kLibraryDebugLevel,
                         reinterpret_cast<const RobotLibChar*>(app_text::kLibraryTraceLog));
}

std::unique_ptr<KestovaLoader> DetectLoader(const LoaderSeams& seams, std::wstring* error_text) {
  std::array<RobotLibHandle, kRobotTableSize> robots{};
  // Goes in as the capacity of the table and is read afterwards as the number of robots found.
  std::uint32_t count = kRobotTableSize;
  // A successful enumeration that lists nothing leaves no handle to use: it is no robot either.
  if (seams.library->EnumRobots(robots.data(), &count) != 0 || count == 0) {
    *error_text = app_text::kNoRobots;
    return nullptr;
  }
  if (count > 1) {
    *error_text = app_text::kMultipleLoaders;
    return nullptr;
  }
  const RobotLibHandle robot = robots[0];
  RobotInfoRecord info{};
  const RobotLibResult result = seams.library->GetRobotInfo(robot, info.data());
  if (result != 0) {
    *error_text = std::wstring(loader_text::kRobotInfoFailed) +
                  LibraryErrorText(*seams.library, robot, result);
    return nullptr;
  }
  const std::wstring model_name = ReadUtf16LeText(info, kRobotInfoModelNameOffset);
  return CreateLoaderForModel(model_name, robot, seams);
}

std::wstring LoaderIdText(const KestovaLoader& loader) {
  return loader.GetModelName() + app_text::kIdSeparator + loader.GetFirmwareVersion();
}

}  // namespace kestova
