// The loader's operations through the robot library: identity, drives, system actions, trays.
#include <algorithm>
#include <chrono>
#include <string>

#include "loader/KestovaLoader.h"
#include "loader/LoaderTexts.h"
#include "platform/Pauses.h"
#include "platform/ShownText.h"
#include "platform/WideText.h"

namespace kestova {
namespace {

using namespace loader_text;
using std::chrono::milliseconds;
using std::chrono::minutes;

// The library needs time to start re-initialising before its status means anything; the
// printhead actions run long enough that polling at once only floods the library.
constexpr milliseconds kReinitStartPause{1000};
constexpr milliseconds kSystemActionStartPause{15000};
constexpr milliseconds kBusyPollPause{500};

// No printhead action or drive re-initialisation takes this long; a robot that reports busy for
// longer has hung, and the operator gets the tool back with a message instead of a frozen window.
constexpr milliseconds kBusyLimit = minutes{10};
// The same bound as a poll count, so that a clock that stands still cannot loop forever either.
constexpr long long kMaxBusyPolls = kBusyLimit / kBusyPollPause;

// Result of a drive enumeration after which the library's count still stands.
constexpr RobotLibResult kEnumDrivesCountStands = 516;

bool IsDriveIndexInTable(int drive_index) {
  return drive_index >= 0 && static_cast<std::size_t>(drive_index) < KestovaLoader::kMaxDrives;
}

}  // namespace

bool KestovaLoader::RefreshRobotInfo() {
  // The direct link's identity came from the USB device at detection; only the port is left to
  // find, and a missing one shows at the first transfer as it does with the library.
  if (IsDirectLink()) {
    // No drive is known without the library: the table is empty, not ten unread places.
    drive_count_ = 0;
    FindLoaderPort();
    return true;
  }
  const RobotLibResult info_result = library().GetRobotInfo(robot_, robot_info_.data());
  if (info_result != 0) {
    CallFailed(L"RobotLib_GetRobotInfo", info_result);
    PrefixError(kRobotInfoFailed);
    return false;
  }
  // The library's texts are shown as texts: no control character of theirs reaches a terminal.
  model_name_ = ShownText(ReadUtf16LeText(robot_info_, kRobotInfoModelNameOffset));
  // A name that carries a model's mark tells the model; a later read with a garbled name that
  // carries none must not switch it back.
  if (const LoaderModel& named = ModelOfName(model_name_); !named.name_mark.empty()) {
    model_ = &named;
  }
  firmware_version_ = ShownText(ReadUtf16LeText(robot_info_, kRobotInfoFirmwareVersionOffset));

  // A loader without drives is still worth servicing, so a failed enumeration only empties the
  // table.
  EnumerateDrives(/*count_stands_after_516=*/false);
  if (!ReadDriveRecords()) return false;

  // Not finding the USB device does not fail the refresh: the robot library still works without
  // it, and the direct-link commands report the missing port themselves.
  FindLoaderPort();
  return true;
}

bool KestovaLoader::ReinitDrives() {
  if (!NeedsRobotLibrary(kReinitFailed)) return false;
  const RobotLibResult action_result = library().SystemAction(robot_, kActionReinitDrives);
  pauses().Pause(kReinitStartPause);
  if (action_result != 0) {
    CallFailed(L"RobotLib_SystemAction", action_result);
    PrefixError(kReinitFailed);
    return false;
  }
  // WaitWhileBusy has left the text of the failing step (the library's text for the failing code
  // or the busy bound's own text); only the context goes in front.
  if (!WaitWhileBusy()) {
    PrefixError(kReinitFailed);
    return false;
  }

  EnumerateDrives(/*count_stands_after_516=*/true);
  return ReadDriveRecords();
}

bool KestovaLoader::RunSystemAction(std::uint32_t action) {
  if (!NeedsRobotLibrary({})) return false;
  const RobotLibResult action_result = library().SystemAction(robot_, action);
  pauses().Pause(kSystemActionStartPause);
  if (action_result != 0) {
    CallFailed(L"RobotLib_SystemAction", action_result);
    return false;
  }
  return WaitWhileBusy();
}

std::optional<RobotState> KestovaLoader::ReadRobotStatus() {
  RobotStatusRecord record{};
  const RobotLibResult result = library().GetRobotStatus(robot_, record.data());
  if (result != 0) {
    CallFailed(L"RobotLib_GetRobotStatus", result);
    return std::nullopt;
  }
  if (record[0] == kRobotStateReady) return RobotState{RobotState::Kind::kReady};
  if (record[0] == kRobotStateBusy) return RobotState{RobotState::Kind::kBusy};
  return RobotState{RobotState::Kind::kFailed, record[1]};
}

bool KestovaLoader::WaitWhileBusy() {
  if (!NeedsRobotLibrary({})) return false;
  const Pauses::Duration start = pauses().Now();
  for (long long polls = 1;; ++polls) {
    const RobotLibResult status_result = library().GetRobotStatus(robot_, robot_status_.data());
    if (status_result != 0) {
      CallFailed(L"RobotLib_GetRobotStatus", status_result);
      return false;
    }
    const std::uint32_t state = robot_status_[0];
    if (state == kRobotStateReady) return true;
    if (state != kRobotStateBusy) {
      SetErrorFromCode(robot_status_[1]);
      return false;
    }
    if (polls > kMaxBusyPolls || pauses().Now() - start >= kBusyLimit) {
      last_error_text_ = kStillBusyText;
      return false;
    }
    pauses().Pause(kBusyPollPause);
  }
}

bool KestovaLoader::AlignPrinthead() {
  if (RunSystemAction(kActionAlignPrinthead)) return true;
  PrefixError(kAlignFailed);
  return false;
}

bool KestovaLoader::CleanPrinthead() {
  if (RunSystemAction(kActionCleanPrinthead)) return true;
  PrefixError(kCleanFailed);
  return false;
}

bool KestovaLoader::OpenDriveTray(int drive_index) {
  if (!CheckDriveIndex(drive_index, kOpenTrayFailed)) return false;
  if (!NeedsRobotLibrary(kOpenTrayFailed)) return false;
  const RobotLibResult result =
      library().OpenCloseDrive(drive_handles_[drive_index], kDriveTrayOpen);
  if (result == 0) return true;
  CallFailed(L"RobotLib_OpenCloseDrive", result);
  PrefixError(kOpenTrayFailed);
  return false;
}

bool KestovaLoader::CloseDriveTray(int drive_index) {
  if (!CheckDriveIndex(drive_index, kCloseTrayFailed)) return false;
  if (!NeedsRobotLibrary(kCloseTrayFailed)) return false;
  const RobotLibResult result =
      library().OpenCloseDrive(drive_handles_[drive_index], kDriveTrayClose);
  if (result == 0) return true;
  CallFailed(L"RobotLib_OpenCloseDrive", result);
  PrefixError(kCloseTrayFailed);
  return false;
}

bool KestovaLoader::SetRoboticDrive(int drive_index, std::uint32_t position) {
  if (!CheckDriveIndex(drive_index, kSetRoboticFailed)) return false;
  if (!NeedsRobotLibrary(kSetRoboticFailed)) return false;
  const RobotLibResult result =
      library().SetRoboticDrive(robot_, drive_handles_[drive_index], 0, position);
  if (result == 0) return true;
  CallFailed(L"RobotLib_SetRoboticDrive", result);
  PrefixError(kSetRoboticFailed);
  return false;
}

void KestovaLoader::EnumerateDrives(bool count_stands_after_516) {
  // The whole table is offered every time: offering what the last enumeration listed would hide
  // drives that came back, and after a failed one (a count of 0) every drive until a restart.
  drive_count_ = static_cast<std::uint32_t>(kMaxDrives);
  const RobotLibResult result = library().EnumDrives(robot_, drive_handles_.data(), &drive_count_);
  const bool count_stands =
      result == 0 || (count_stands_after_516 && result == kEnumDrivesCountStands);
  drive_list_failure_.reset();
  if (!count_stands) {
    drive_count_ = 0;
    // Not the last error text: a refresh that could not list the drives still succeeds.
    drive_list_failure_ = LibraryCallFailure{L"RobotLib_EnumDrives", result,
                                             LibraryErrorText(library(), robot_, result)};
  }
  // The table never holds more than kMaxDrives, whatever the library claims to have listed.
  drive_count_ = std::min<std::uint32_t>(drive_count_, kMaxDrives);
  // What an earlier enumeration left above the count must not pass for a listed drive.
  std::fill(drive_handles_.begin() + drive_count_, drive_handles_.end(), RobotLibHandle{0});
  std::fill(drive_records_.begin() + drive_count_, drive_records_.end(), DriveInfoRecord{});
}

bool KestovaLoader::ReadDriveRecords() {
  for (std::uint32_t i = 0; i != drive_count_; ++i) {
    const RobotLibResult result =
        library().GetDriveInfo(drive_handles_[i], drive_records_[i].data());
    if (result != 0) {
      CallFailed(L"RobotLib_GetDriveInfo", result);
      PrefixError(kDriveInfoFailed);
      return false;
    }
  }
  return true;
}

bool KestovaLoader::CheckDriveIndex(int drive_index, const wchar_t* context) {
  if (IsDriveIndexInTable(drive_index)) return true;
  last_error_text_ = std::wstring(context) + kBadDriveIndexText + std::to_wstring(drive_index);
  return false;
}

}  // namespace kestova
