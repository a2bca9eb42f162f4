#include "steps/LoaderDetection.h"

#include <array>

#include "loader/LoaderTexts.h"
#include "loader/RobotLibrary.h"
#include "models/LoaderFactory.h"
#include "platform/WideText.h"
#include "steps/StepTexts.h"

namespace kestova {

void StartRobotLibrary(RobotLibrary& library) {
  library.Initialize();
  library.SetupDebugging(reinterpret_cast<const RobotLibChar*>(step_text::kLibraryDebugLog),
                         step_text::kLibraryDebugLevel,
                         reinterpret_cast<const RobotLibChar*>(step_text::kLibraryTraceLog));
}

std::unique_ptr<KestovaLoader> DetectLoader(const LoaderSeams& seams, std::wstring* error_text,
                                            DetectionFailure* failure) {
  DetectionFailure ignored = DetectionFailure::kNone;
  if (failure == nullptr) failure = &ignored;
  *failure = DetectionFailure::kNone;
  std::array<RobotLibHandle, kRobotTableSize> robots{};
  std::uint32_t count = kRobotTableSize;
  // A successful enumeration that lists nothing leaves no handle to use: it is no robot either.
  if (seams.library->EnumRobots(robots.data(), &count) != 0 || count == 0) {
    *error_text = step_text::kNoRobots;
    *failure = DetectionFailure::kNoRobot;
    return nullptr;
  }
  if (count > 1) {
    *error_text = step_text::kMultipleLoaders;
    *failure = DetectionFailure::kMultipleRobots;
    return nullptr;
  }
  const RobotLibHandle robot = robots[0];
  RobotInfoRecord info{};
  const RobotLibResult result = seams.library->GetRobotInfo(robot, info.data());
  if (result != 0) {
    *error_text = std::wstring(loader_text::kRobotInfoFailed) +
                  LibraryErrorText(*seams.library, robot, result);
    *failure = DetectionFailure::kUnreadable;
    return nullptr;
  }
  const std::wstring model_name = ReadUtf16LeText(info, kRobotInfoModelNameOffset);
  return CreateLoaderForModel(model_name, robot, seams);
}

std::wstring LoaderIdText(const KestovaLoader& loader) {
  return loader.GetModelName() + step_text::kIdSeparator + loader.GetFirmwareVersion();
}

}  // namespace kestova
