/*
 * Finds the single loader to work with, through the robot library or directly on the USB bus, and
 * passes it to the creation functions. DetectLoaderOn picks the route from the seams. Both routes
 * clear the failure kind first, and where they refuse they set a text and a kind and return null.
 * On success the error text stays as the caller left it, so the returned pointer tells the
 * outcome, not the text.
 */
#include "steps/LoaderDetection.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cwctype>
#include <string>
#include <vector>

#include "loader/LoaderTexts.h"
#include "loader/RobotLibrary.h"
#include "platform/ShownText.h"
#include "platform/WideText.h"
#include "steps/LoaderCreation.h"
#include "steps/StepTexts.h"
#include "usb/LoaderPort.h"
#include "usb/SystemUsbPrintBus.h"

namespace kestova {

void StartRobotLibrary(RobotLibrary& library) {
  library.Initialize();
  // The log paths are char16_t literals; the casts only change the pointer type to the library's
  // own character type and convert no text.
  library.SetupDebugging(reinterpret_cast<const RobotLibChar*>(step_text::kLibraryDebugLog),
                         step_text::kLibraryDebugLevel,
                         reinterpret_cast<const RobotLibChar*>(step_text::kLibraryTraceLog));
}

std::unique_ptr<KestovaLoader> DetectLoader(const LoaderSeams& seams, std::wstring* error_text,
                                            DetectionFailure* failure,
                                            std::optional<LibraryCallFailure>* call) {
  // Local substitutes for the optional outputs let the exits below write through the pointers
  // without a null check. `error_text` has no substitute, so callers must pass a real string.
  DetectionFailure ignored = DetectionFailure::kNone;
  if (failure == nullptr) failure = &ignored;
  *failure = DetectionFailure::kNone;
  std::optional<LibraryCallFailure> ignored_call;
  if (call == nullptr) call = &ignored_call;
  call->reset();
  std::array<RobotLibHandle, kRobotTableSize> robots{};
  // Goes in as the table's capacity and is read afterwards as the number of robots listed.
  std::uint32_t count = kRobotTableSize;
  const RobotLibResult listed = seams.library->EnumRobots(robots.data(), &count);
  if (listed != 0) {
    // The library failed, which is not the same as a missing loader: its reason for the code
    // follows, as for the robot's information.
    std::wstring reason = LibraryErrorText(*seams.library, RobotLibHandle{0}, listed);
    *call = LibraryCallFailure{L"RobotLib_EnumRobots", listed, reason};
    // A code 5 without a library text gives "Failed to find any robots - robot library error 5".
    // The call record was filled before this, so it holds the library's own text, even when that
    // is empty.
    if (reason.empty()) reason = step_text::kLibraryCodePrefix + std::to_wstring(listed);
    *error_text = std::wstring(step_text::kNoRobots) + step_text::kReasonSeparator + reason;
    *failure = DetectionFailure::kLibraryFailed;
    return nullptr;
  }
  // A successful enumeration that lists nothing leaves no handle to use: it is no robot either.
  if (count == 0) {
    *error_text = step_text::kNoRobots;
    *failure = DetectionFailure::kNoRobot;
    return nullptr;
  }
  if (count > 1) {
    *error_text = step_text::kMultipleLoaders;
    *failure = DetectionFailure::kMultipleRobots;
    return nullptr;
  }
  // The count is exactly 1 here, so the first entry is the robot.
  const RobotLibHandle robot = robots[0];
  RobotInfoRecord info{};
  const RobotLibResult result = seams.library->GetRobotInfo(robot, info.data());
  if (result != 0) {
    // Asked with the robot's own handle, where the enumeration's failure had only handle 0 to
    // give.
    const std::wstring reason = LibraryErrorText(*seams.library, robot, result);
    *error_text = std::wstring(loader_text::kRobotInfoFailed) + reason;
    *call = LibraryCallFailure{L"RobotLib_GetRobotInfo", result, reason};
    *failure = DetectionFailure::kUnreadable;
    return nullptr;
  }
  // The record is raw bytes with the name as UTF-16LE at a fixed offset. The name only selects the
  // model here; it is not handed to the new object.
  const std::wstring model_name = ShownText(ReadUtf16LeText(info, kRobotInfoModelNameOffset));
  return CreateLoaderForModel(model_name, robot, seams);
}

namespace {

// Device paths are compared as the system compares them: letter case does not count.
bool SamePath(const std::wstring& a, const std::wstring& b) {
  // Given both ends of both strings, std::equal also compares the lengths, so a path that is
  // merely the beginning of the other does not match.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](wchar_t x, wchar_t y) {
    return std::towlower(static_cast<wint_t>(x)) == std::towlower(static_cast<wint_t>(y));
  });
}

std::wstring Listed(const std::vector<std::wstring>& paths) {
  // The word for an empty list keeps the sentence around it complete.
  if (paths.empty()) return step_text::kNoLoaderDevicesPresent;
  std::wstring list;
  for (const std::wstring& path : paths) list += (list.empty() ? L"" : L"; ") + path;
  return list;
}

// What the direct link looked for: the vendor's products of every model, with the models' names.
std::wstring NoDirectLinkLoaderText() {
  const auto upper = [](std::string_view text) {
    std::wstring wide;
    for (const char c : text) {
      // std::toupper is undefined for a negative char, hence the cast to unsigned char first.
      wide += static_cast<wchar_t>(std::toupper(static_cast<unsigned char>(c)));
    }
    return wide;
  };
  std::vector<std::wstring> products;
  products.reserve(kLoaderModels.size());
  for (const LoaderModel* model : kLoaderModels) {
    products.push_back(upper(model->usb_product_id) + L" (" +
                       std::wstring(model->prose_name.begin(), model->prose_name.end()) + L")");
  }
  return step_text::kNoDirectLinkLoader + upper(kLoaderVendorId) + step_text::kWithProduct +
         InWords(products) + step_text::kIsPresent;
}

}  // namespace

std::unique_ptr<KestovaLoader> DetectDirectLink(const LoaderSeams& seams, std::wstring* error_text,
                                                DetectionFailure* failure) {
  DetectionFailure ignored = DetectionFailure::kNone;
  if (failure == nullptr) failure = &ignored;
  *failure = DetectionFailure::kNone;
  // The devices present now, by the rule the port list is built by; a Retry sees a device that
  // was unplugged meanwhile gone.
  std::vector<std::wstring> present;
  for (const std::wstring& path : seams.bus->DeviceInterfacePaths()) {
    if (ModelOfDevicePath(path) != nullptr) present.push_back(path);
  }
  // Both lists are needed: `present` tells whether the bus has a loader at all and fills the
  // message when the chosen one is missing, while `loaders` is what the choice leaves.
  std::vector<std::wstring> loaders = present;
  if (!seams.chosen_port.empty()) {
    std::erase_if(loaders, [&](const std::wstring& path) {
      if (SamePath(path, seams.chosen_port)) return false;
      // The bus is asked for a node only when the path itself did not match. Nodes are compared
      // exactly, letter case included, unlike paths.
      const std::wstring node = seams.bus->DeviceNode(path);
      return node.empty() || node != seams.chosen_port;
    });
  }
  if (present.empty()) {
    // A loader on the bus that no path here reaches is not absent: its story and the next step.
    const std::wstring story = seams.bus->UnlistedLoaderStory();
    // Reached only when no loader is listed. An empty story falls through to the plain "none
    // found" texts below.
    if (!story.empty()) {
      *error_text = step_text::kUnreachableDirectLinkLoader + story;
      *failure = DetectionFailure::kUnreachable;
      return nullptr;
    }
  }
  // With port X chosen while A and B are present, the text ends "at 'X'; the loader devices
  // present are: A; B".
  if (loaders.empty()) {
    *error_text = seams.chosen_port.empty()
                      ? NoDirectLinkLoaderText() + L" - " + NoLoaderDeviceAdvice()
                      : step_text::kNoChosenLoaderPrefix + ShownText(seams.chosen_port) +
                            step_text::kNoChosenLoaderSuffix + Listed(present);
    *failure = DetectionFailure::kNoRobot;
    return nullptr;
  }
  // Choosing a port is the way past this refusal, as it narrows the list first. The inner
  // parentheses below make a wstring before the other literal is added, since two literals cannot
  // be added.
  if (loaders.size() > 1) {
    *error_text = step_text::kMultipleLoaders + (step_text::kLoadersPresent + Listed(loaders));
    *failure = DetectionFailure::kMultipleRobots;
    return nullptr;
  }
  // The path has already passed ModelOfDevicePath, the same test the creation makes before it
  // returns null.
  return CreateLoaderForDevice(loaders.front(), seams);
}

std::unique_ptr<KestovaLoader> DetectLoaderOn(const LoaderSeams& seams, std::wstring* error_text,
                                              DetectionFailure* failure,
                                              std::optional<LibraryCallFailure>* call) {
  // DetectDirectLink has no such output, so without this reset an earlier library failure would
  // still stand after a direct-link attempt.
  if (call != nullptr) call->reset();
  if (seams.direct_link) return DetectDirectLink(seams, error_text, failure);
  return DetectLoader(seams, error_text, failure, call);
}

std::wstring LoaderIdText(const KestovaLoader& loader) {
  // Decided before the version is asked for, so a direct link never requests it.
  if (loader.IsDirectLink()) {
    return loader.GetModelName() + step_text::kIdSeparator + step_text::kDirectLinkInsteadOfVersion;
  }
  return loader.GetModelName() + step_text::kIdSeparator + loader.GetFirmwareVersion();
}

}  // namespace kestova
